#include <algorithm>
#include <climits>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/crypto.h"
#include "platform/host/loaded_library.h"
#include "platform/native.h"

namespace quarvel::platform {

namespace {

// libcrypto loads with the first digest or random bytes asked for, not with the
// program: it is one of the largest libraries there is to load and bind, and the
// program needs it only once the user signs in or checks a download.
struct CryptoLibrary {
    EVP_MD_CTX* (*md_ctx_new)() = nullptr;
    void (*md_ctx_free)(EVP_MD_CTX*) = nullptr;
    const EVP_MD* (*sha256)() = nullptr;
    int (*digest_init)(EVP_MD_CTX*, const EVP_MD*, ENGINE*) = nullptr;
    int (*digest_update)(EVP_MD_CTX*, const void*, size_t) = nullptr;
    int (*digest_final)(EVP_MD_CTX*, unsigned char*, unsigned int*) = nullptr;
    int (*rand_bytes)(unsigned char*, int) = nullptr;
    bool ready = false;
};

CryptoLibrary load_crypto() {
    CryptoLibrary crypto;
    void* library = load_library("libcrypto.so.3");
    if (library == nullptr) return crypto;
    crypto.ready = take_function(library, "EVP_MD_CTX_new", crypto.md_ctx_new) &&
                   take_function(library, "EVP_MD_CTX_free", crypto.md_ctx_free) &&
                   take_function(library, "EVP_sha256", crypto.sha256) &&
                   take_function(library, "EVP_DigestInit_ex", crypto.digest_init) &&
                   take_function(library, "EVP_DigestUpdate", crypto.digest_update) &&
                   take_function(library, "EVP_DigestFinal_ex", crypto.digest_final) &&
                   take_function(library, "RAND_bytes", crypto.rand_bytes);
    return crypto;
}

// Loaded once, whichever thread asks first; the others wait for it.
const CryptoLibrary& openssl() {
    static const CryptoLibrary library = load_crypto();
    return library;
}

class OpenSslSha256 final : public Sha256 {
public:
    OpenSslSha256() : lib_(openssl()) {
        if (!lib_.ready) throw std::runtime_error("OpenSSL's libcrypto (libcrypto.so.3) could not be loaded");
        context_ = lib_.md_ctx_new();
        if (!context_ || lib_.digest_init(context_, lib_.sha256(), nullptr) != 1) {
            lib_.md_ctx_free(context_);
            throw std::runtime_error("OpenSSL could not start a SHA-256 digest");
        }
    }
    ~OpenSslSha256() override { lib_.md_ctx_free(context_); }
    OpenSslSha256(const OpenSslSha256&) = delete;
    OpenSslSha256& operator=(const OpenSslSha256&) = delete;

    using Sha256::update;
    void update(std::span<const std::uint8_t> piece) override {
        if (!piece.empty()) lib_.digest_update(context_, piece.data(), piece.size());
    }

    Sha256Digest finish() override {
        Sha256Digest digest{};
        unsigned int length = 0;
        lib_.digest_final(context_, digest.data(), &length);
        return digest;
    }

private:
    const CryptoLibrary& lib_;
    EVP_MD_CTX* context_ = nullptr;
};

class OpenSslCrypto final : public Crypto {
public:
    std::unique_ptr<Sha256> sha256() override { return std::make_unique<OpenSslSha256>(); }

    bool random_bytes(std::span<std::uint8_t> out) override {
        const CryptoLibrary& lib = openssl();
        if (!lib.ready) return false;
        for (std::size_t done = 0; done < out.size();) {
            const int chunk = static_cast<int>(std::min<std::size_t>(out.size() - done, INT_MAX));
            if (lib.rand_bytes(out.data() + done, chunk) != 1) return false;
            done += static_cast<std::size_t>(chunk);
        }
        return true;
    }
};

}  // namespace

std::shared_ptr<Crypto> make_native_crypto() { return std::make_shared<OpenSslCrypto>(); }

}  // namespace quarvel::platform
