// The avatar fetch against a real server on loopback: which addresses and hops
// it accepts, and what answers count as a picture's bytes.

#include "signin/avatar_fetch.h"

#include <gtest/gtest.h>

#include "platform/loopback_server.h"
#include "platform/native.h"
#include "platform/platform.h"

namespace quarvel::signin {
namespace {

using platform::ServerAnswer;
using platform::ServerRequest;

TEST(AvatarFetch, OnlyHttpsOrThisMachinesLoopbackIsAsked) {
    const std::pair<const char*, bool> cases[] = {
        {"https://cdn.discordapp.com/avatars/1/a.png?size=128", true},
        {"HTTPS://cdn.discordapp.com/a.png", true},
        {"http://cdn.discordapp.com/avatars/1/a.png", false},
        {"http://127.0.0.1:4000/cdn/a.png", true},
        {"http://[::1]:4000/cdn/a.png", true},
        {"http://localhost:4000/cdn/a.png", true},
        {"http://localhost.example.com/a.png", false},
        {"http://127.0.0.1:4000@example.com/a.png", false},
        {"ftp://127.0.0.1/a.png", false},
        {"", false},
    };
    for (const auto& [url, allowed] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(avatar_address_allowed(url), allowed);
    }
}

class AvatarServer : public ::testing::Test {
protected:
    static std::shared_ptr<platform::System> network_system() {
        auto system = std::make_shared<platform::System>();
        system->http = platform::make_native_http();
        return system;
    }

    // "/hops/N" redirects N more times before the picture; "/to?u=..." sends to u.
    static ServerAnswer answer(const ServerRequest& request) {
        if (request.path.starts_with("/hops/")) {
            const int left = std::stoi(request.path.substr(6));
            if (left == 0) return {200, {{"Content-Type", "image/png"}}, "picture"};
            return {302, {{"Location", "/hops/" + std::to_string(left - 1)}}, ""};
        }
        if (request.path == "/to") return {302, {{"Location", platform::form_value(request.query, "u").value_or("")}}, ""};
        if (request.path == "/huge") return {200, {}, std::string(AVATAR_BODY_LIMIT + 1, 'x')};
        if (request.path == "/largest") return {200, {}, std::string(AVATAR_BODY_LIMIT, 'x')};
        return {404, {}, "picture"};
    }

    platform::ScopedSystem guard_{network_system()};
    std::string error_;
    std::unique_ptr<platform::LoopbackServer> server_ = platform::LoopbackServer::start(0, answer, error_);
};

TEST_F(AvatarServer, APictureComesOnlyFromA200WithinThreeRedirectsAndTheSizeLimit) {
    ASSERT_TRUE(server_) << error_;
    const std::string base = server_->base_url();
    const std::pair<std::string, std::optional<std::size_t>> cases[] = {
        {"/hops/0", 7},
        {"/hops/3", 7},
        {"/hops/4", std::nullopt},
        {"/to?u=http%3A%2F%2Fexample.invalid%2Fa.png", std::nullopt},
        {"/largest", AVATAR_BODY_LIMIT},
        {"/huge", std::nullopt},
        {"/missing", std::nullopt},
    };
    for (const auto& [path, size] : cases) {
        SCOPED_TRACE(path);
        const auto body = fetch_avatar_bytes(base + path, 10);
        EXPECT_EQ(body ? std::optional(body->size()) : std::nullopt, size);
    }
}

}  // namespace
}  // namespace quarvel::signin
