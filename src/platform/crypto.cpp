#include "platform/crypto.h"

#include <stdexcept>

#include "platform/system.h"

namespace quarvel::platform {

namespace {

Crypto& installed_crypto() {
    const auto& crypto = current().crypto;
    if (!crypto) throw std::logic_error("the installed System has no crypto");
    return *crypto;
}

}  // namespace

Sha256Digest sha256(std::string_view data) {
    auto hash = sha256_stream();
    hash->update(data);
    return hash->finish();
}

std::unique_ptr<Sha256> sha256_stream() { return installed_crypto().sha256(); }

std::optional<std::vector<std::uint8_t>> random_bytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    if (!installed_crypto().random_bytes(bytes)) return std::nullopt;
    return bytes;
}

std::optional<std::string> code_signer(const std::filesystem::path& file) { return installed_crypto().code_signer(file); }

std::string to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        text += HEX[byte >> 4];
        text += HEX[byte & 0x0F];
    }
    return text;
}

std::string base64url(std::span<const std::uint8_t> bytes) {
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    text.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        text += ALPHABET[(group >> 18) & 63];
        text += ALPHABET[(group >> 12) & 63];
        text += ALPHABET[(group >> 6) & 63];
        text += ALPHABET[group & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        const std::uint32_t group = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        text += ALPHABET[(group >> 18) & 63];
        text += ALPHABET[(group >> 12) & 63];
        if (rest == 2) text += ALPHABET[(group >> 6) & 63];
    }
    return text;
}

std::string base64url(std::string_view bytes) {
    return base64url(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace quarvel::platform
