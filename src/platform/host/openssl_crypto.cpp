#include <algorithm>
#include <climits>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/crypto.h"
#include "platform/native.h"

namespace quarvel::platform {

namespace {

class OpenSslSha256 final : public Sha256 {
public:
    OpenSslSha256() : context_(EVP_MD_CTX_new()) {
        if (!context_ || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
            EVP_MD_CTX_free(context_);
            throw std::runtime_error("OpenSSL could not start a SHA-256 digest");
        }
    }
    ~OpenSslSha256() override { EVP_MD_CTX_free(context_); }
    OpenSslSha256(const OpenSslSha256&) = delete;
    OpenSslSha256& operator=(const OpenSslSha256&) = delete;

    using Sha256::update;
    void update(std::span<const std::uint8_t> piece) override {
        if (!piece.empty()) EVP_DigestUpdate(context_, piece.data(), piece.size());
    }

    Sha256Digest finish() override {
        Sha256Digest digest{};
        unsigned int length = 0;
        EVP_DigestFinal_ex(context_, digest.data(), &length);
        return digest;
    }

private:
    EVP_MD_CTX* context_;
};

class OpenSslCrypto final : public Crypto {
public:
    std::unique_ptr<Sha256> sha256() override { return std::make_unique<OpenSslSha256>(); }

    bool random_bytes(std::span<std::uint8_t> out) override {
        for (std::size_t done = 0; done < out.size();) {
            const int chunk = static_cast<int>(std::min<std::size_t>(out.size() - done, INT_MAX));
            if (RAND_bytes(out.data() + done, chunk) != 1) return false;
            done += static_cast<std::size_t>(chunk);
        }
        return true;
    }
};

}  // namespace

std::shared_ptr<Crypto> make_native_crypto() { return std::make_shared<OpenSslCrypto>(); }

}  // namespace quarvel::platform
