#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/crypto.h"
#include "platform/native.h"
#include "platform/win/code_signature.h"
#include "platform/win/system_library.h"

namespace quarvel::platform {

namespace {

bool succeeded(NTSTATUS status) { return status >= 0; }

// BCrypt's functions, from bcrypt.dll in System32 (see system_library.h).
struct BCryptFunctions {
    decltype(&::BCryptOpenAlgorithmProvider) BCryptOpenAlgorithmProvider = nullptr;
    decltype(&::BCryptCloseAlgorithmProvider) BCryptCloseAlgorithmProvider = nullptr;
    decltype(&::BCryptGetProperty) BCryptGetProperty = nullptr;
    decltype(&::BCryptCreateHash) BCryptCreateHash = nullptr;
    decltype(&::BCryptHashData) BCryptHashData = nullptr;
    decltype(&::BCryptFinishHash) BCryptFinishHash = nullptr;
    decltype(&::BCryptDestroyHash) BCryptDestroyHash = nullptr;
    decltype(&::BCryptGenRandom) BCryptGenRandom = nullptr;

    bool ready = false;  // every function found
};

const BCryptFunctions& bcrypt() {
    static const BCryptFunctions functions = [] {
        const HMODULE library = system_library(L"bcrypt.dll");
        BCryptFunctions loaded;
        loaded.ready = load_function(library, loaded.BCryptOpenAlgorithmProvider, "BCryptOpenAlgorithmProvider") &&
                       load_function(library, loaded.BCryptCloseAlgorithmProvider, "BCryptCloseAlgorithmProvider") &&
                       load_function(library, loaded.BCryptGetProperty, "BCryptGetProperty") &&
                       load_function(library, loaded.BCryptCreateHash, "BCryptCreateHash") &&
                       load_function(library, loaded.BCryptHashData, "BCryptHashData") &&
                       load_function(library, loaded.BCryptFinishHash, "BCryptFinishHash") &&
                       load_function(library, loaded.BCryptDestroyHash, "BCryptDestroyHash") &&
                       load_function(library, loaded.BCryptGenRandom, "BCryptGenRandom");
        return loaded;
    }();
    return functions;
}


class BCryptSha256 final : public Sha256 {
public:
    BCryptSha256(BCRYPT_ALG_HANDLE algorithm, DWORD object_size) : object_(object_size) {
        if (!succeeded(bcrypt().BCryptCreateHash(algorithm, &hash_, object_.data(), static_cast<ULONG>(object_.size()),
                                        nullptr, 0, 0))) {
            throw std::runtime_error("BCrypt could not start a SHA-256 digest");
        }
    }
    ~BCryptSha256() override { bcrypt().BCryptDestroyHash(hash_); }
    BCryptSha256(const BCryptSha256&) = delete;
    BCryptSha256& operator=(const BCryptSha256&) = delete;

    using Sha256::update;
    void update(std::span<const std::uint8_t> piece) override {
        while (!piece.empty()) {
            const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(piece.size(), 1u << 30));
            bcrypt().BCryptHashData(hash_, const_cast<PUCHAR>(piece.data()), chunk, 0);
            piece = piece.subspan(chunk);
        }
    }

    Sha256Digest finish() override {
        Sha256Digest digest{};
        bcrypt().BCryptFinishHash(hash_, digest.data(), static_cast<ULONG>(digest.size()), 0);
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
        if (!bcrypt().ready) throw std::runtime_error("BCrypt could not be loaded from System32");
        if (!succeeded(bcrypt().BCryptOpenAlgorithmProvider(&sha256_, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
            throw std::runtime_error("BCrypt has no SHA-256 provider");
        }
        DWORD size = 0;
        ULONG written = 0;
        bcrypt().BCryptGetProperty(sha256_, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&size), sizeof size,
                                   &written, 0);
        object_size_ = size;
    }
    ~BCryptCrypto() override { bcrypt().BCryptCloseAlgorithmProvider(sha256_, 0); }
    BCryptCrypto(const BCryptCrypto&) = delete;
    BCryptCrypto& operator=(const BCryptCrypto&) = delete;

    std::unique_ptr<Sha256> sha256() override { return std::make_unique<BCryptSha256>(sha256_, object_size_); }

    bool random_bytes(std::span<std::uint8_t> out) override {
        while (!out.empty()) {
            const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(out.size(), 1u << 30));
            const NTSTATUS status =
                bcrypt().BCryptGenRandom(nullptr, out.data(), chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
            if (!succeeded(status)) return false;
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
