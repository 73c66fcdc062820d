#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/crypto.h"
#include "platform/native.h"
#include "platform/win/code_signature.h"

namespace quarvel::platform {

namespace {

bool succeeded(NTSTATUS status) { return status >= 0; }

class BCryptSha256 final : public Sha256 {
public:
    BCryptSha256(BCRYPT_ALG_HANDLE algorithm, DWORD object_size) : object_(object_size) {
        if (!succeeded(BCryptCreateHash(algorithm, &hash_, object_.data(), static_cast<ULONG>(object_.size()),
                                        nullptr, 0, 0))) {
            throw std::runtime_error("BCrypt could not start a SHA-256 digest");
        }
    }
    ~BCryptSha256() override { BCryptDestroyHash(hash_); }
    BCryptSha256(const BCryptSha256&) = delete;
    BCryptSha256& operator=(const BCryptSha256&) = delete;

    using Sha256::update;
    void update(std::span<const std::uint8_t> piece) override {
        while (!piece.empty()) {
            const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(piece.size(), 1u << 30));
            BCryptHashData(hash_, const_cast<PUCHAR>(piece.data()), chunk, 0);
            piece = piece.subspan(chunk);
        }
    }

    Sha256Digest finish() override {
        Sha256Digest digest{};
        BCryptFinishHash(hash_, digest.data(), static_cast<ULONG>(digest.size()), 0);
        return digest;
    }

private:
    BCRYPT_HASH_HANDLE hash_ = nullptr;
    std::vector<UCHAR> object_;
};

// MinGW's headers lack the BCRYPT_*_ALG_HANDLE pseudo-handles, so the SHA-256
// provider is opened once and shared (BCrypt allows that across threads).
class BCryptCrypto final : public Crypto {
public:
    BCryptCrypto() {
        if (!succeeded(BCryptOpenAlgorithmProvider(&sha256_, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
            throw std::runtime_error("BCrypt has no SHA-256 provider");
        }
        DWORD size = 0;
        ULONG written = 0;
        BCryptGetProperty(sha256_, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&size), sizeof size, &written, 0);
        object_size_ = size;
    }
    ~BCryptCrypto() override { BCryptCloseAlgorithmProvider(sha256_, 0); }
    BCryptCrypto(const BCryptCrypto&) = delete;
    BCryptCrypto& operator=(const BCryptCrypto&) = delete;

    std::unique_ptr<Sha256> sha256() override { return std::make_unique<BCryptSha256>(sha256_, object_size_); }

    bool random_bytes(std::span<std::uint8_t> out) override {
        while (!out.empty()) {
            const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(out.size(), 1u << 30));
            if (!succeeded(BCryptGenRandom(nullptr, out.data(), chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
            out = out.subspan(chunk);
        }
        return true;
    }

    std::optional<std::string> code_signer(const std::filesystem::path& file) override {
        return verified_code_signer(file);
    }

private:
    BCRYPT_ALG_HANDLE sha256_ = nullptr;
    DWORD object_size_ = 0;
};

}  // namespace

std::shared_ptr<Crypto> make_native_crypto() { return std::make_shared<BCryptCrypto>(); }

}  // namespace quarvel::platform
