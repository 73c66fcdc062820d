// SHA-256, secure random bytes and code signatures of this build's real provider (OpenSSL
// natively, BCrypt under Wine), and the encodings on top of them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/crypto.h"
#include "platform/native.h"

namespace quarvel::platform {
namespace {

class CryptoTest : public ::testing::Test {
protected:
    static std::shared_ptr<System> crypto_system() {
        auto system = std::make_shared<System>();
        system->crypto = make_native_crypto();
        return system;
    }

    ScopedSystem guard_{crypto_system()};
};

TEST_F(CryptoTest, Sha256MatchesTheKnownVectorsWholeAndInPieces) {
    struct Case {
        std::string data;
        std::size_t piece;  // fed in pieces of this size
        const char* digest;
    };
    const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    for (const Case& c : {
             Case{"", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
             Case{"abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
             Case{two_blocks, 7, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
             Case{std::string(1000000, 'a'), 4096, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
         }) {
        SCOPED_TRACE(c.data.substr(0, 10));
        EXPECT_EQ(to_hex(sha256(c.data)), c.digest);
        auto stream = sha256_stream();
        for (std::size_t i = 0; i < c.data.size(); i += c.piece) stream->update(std::string_view(c.data).substr(i, c.piece));
        EXPECT_EQ(to_hex(stream->finish()), c.digest);
    }
}

TEST_F(CryptoTest, RandomBytesComeInTheAskedCountAndDoNotRepeat) {
    std::set<std::string> draws;
    for (int i = 0; i < 8; ++i) {
        auto bytes = random_bytes(32);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->size(), 32u);
        draws.insert(to_hex(*bytes));
    }
    EXPECT_EQ(draws.size(), 8u);
    EXPECT_EQ(random_bytes(0), std::vector<std::uint8_t>{});
}

TEST(Base64Url, UsesTheUrlSafeAlphabetWithoutPadding) {
    struct Case {
        std::string bytes;
        const char* text;
    };
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg"}, Case{"fo", "Zm8"}, Case{"foo", "Zm9v"},
                          Case{"foobar", "Zm9vYmFy"}, Case{"\xFB\xFF", "-_8"}, Case{"\xFF\xFE\xFD\xFC", "__79_A"}}) {
        EXPECT_EQ(base64url(c.bytes), c.text);
    }
    EXPECT_EQ(base64url(std::string(64, '\0')).size(), 86u);
    EXPECT_EQ(base64url(std::string(32, '\0')).size(), 43u);
}

TEST_F(CryptoTest, AnUnsignedOrMissingFileHasNoSigner) {
    const auto file = std::filesystem::temp_directory_path() / "quarvel-unsigned-setup.exe";
    {
        std::ofstream out(file, std::ios::binary);
        out << "MZ" << std::string(4096, '\0');
    }
    EXPECT_EQ(code_signer(file), std::nullopt);
    std::filesystem::remove(file);
    EXPECT_EQ(code_signer(file), std::nullopt);
}

}  // namespace
}  // namespace quarvel::platform
