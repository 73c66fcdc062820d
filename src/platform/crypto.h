#pragma once

// Hashing and secure random bytes behind the seam (BCrypt on Windows, OpenSSL
// elsewhere), and the encodings that go with them. std::random_device is not a
// secure source with every MinGW runtime, so nothing here or above uses it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

// A SHA-256 computation fed piece by piece.
class Sha256 {
public:
    virtual ~Sha256() = default;
    virtual void update(std::span<const std::uint8_t> piece) = 0;
    // The digest of everything fed so far; the object is used up afterwards.
    virtual Sha256Digest finish() = 0;

    void update(std::string_view piece) {
        update(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
    }
};

class Crypto {
public:
    virtual ~Crypto() = default;
    virtual std::unique_ptr<Sha256> sha256() = 0;
    // Fills `out` from the system's cryptographically secure source; false when
    // that source failed (the bytes must not be used then).
    virtual bool random_bytes(std::span<std::uint8_t> out) = 0;
    // The signer's name on a file with a valid, trusted code signature; nothing
    // when it is not signed or its signature does not hold. Only a system that
    // checks code signatures overrides it.
    virtual std::optional<std::string> code_signer(const std::filesystem::path&) { return std::nullopt; }
};

// ---------------------------------------------------------------- through the installed System

Sha256Digest sha256(std::string_view data);
// For data that arrives in pieces (a download).
std::unique_ptr<Sha256> sha256_stream();
// `count` secure random bytes, or nothing when the system's source failed.
std::optional<std::vector<std::uint8_t>> random_bytes(std::size_t count);
// Who signed the file, when its code signature is valid and trusted.
std::optional<std::string> code_signer(const std::filesystem::path& file);

// ---------------------------------------------------------------- encodings

// Lower-case hexadecimal text.
std::string to_hex(std::span<const std::uint8_t> bytes);
// Base64 with the URL-safe alphabet ('-' and '_') and without '=' padding.
std::string base64url(std::span<const std::uint8_t> bytes);
std::string base64url(std::string_view bytes);

}  // namespace quarvel::platform
