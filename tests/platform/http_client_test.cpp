// The HTTP client over the real transport of this build (libcurl natively,
// WinHTTP under Wine), against real servers on 127.0.0.1.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

#include "platform/http_client.h"
#include "platform/loopback_server.h"
#include "platform/native.h"

namespace quarvel::platform {
namespace {

std::shared_ptr<System> network_system() {
    auto system = std::make_shared<System>();
    system->http = make_native_http();
    return system;
}

class HttpClientTest : public ::testing::Test {
protected:
    std::unique_ptr<LoopbackServer> serve(ServerHandler handler) {
        std::string error;
        auto server = LoopbackServer::start(0, std::move(handler), error);
        EXPECT_TRUE(server) << error;
        return server;
    }

    ScopedSystem guard_{network_system()};
};

ServerAnswer text_answer(int status, std::string body, HttpHeaders headers = {}) {
    headers.emplace_back("Content-Type", "text/plain");
    return {status, std::move(headers), std::move(body)};
}

TEST_F(HttpClientTest, GivesStatusHeadersAndBodyOfEveryAnswer) {
    auto server = serve([](const ServerRequest& request) {
        if (request.path == "/ok") return text_answer(200, "hello", {{"X-Answer", "forty-two"}});
        if (request.path == "/limited") return text_answer(429, R"({"retry_after": 1.5})", {{"Retry-After", "2"}});
        if (request.path == "/broken") return text_answer(500, "oops");
        return text_answer(404, "no such page");
    });
    struct Case {
        std::string path;
        int status;
        std::string body;
    };
    for (const Case& c : {Case{"/ok", 200, "hello"}, Case{"/limited", 429, R"({"retry_after": 1.5})"},
                          Case{"/broken", 500, "oops"}, Case{"/elsewhere", 404, "no such page"}}) {
        SCOPED_TRACE(c.path);
        const HttpResponse response = http_get(server->base_url() + c.path);
        EXPECT_TRUE(response.received()) << response.error;
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, c.body);
        EXPECT_EQ(response.header("content-type"), "text/plain");
        EXPECT_EQ(response.url, server->base_url() + c.path);
    }
    EXPECT_EQ(http_get(server->base_url() + "/ok").header("x-answer"), "forty-two");
    EXPECT_EQ(http_get(server->base_url() + "/limited").header("RETRY-AFTER"), "2");
}

TEST_F(HttpClientTest, PostsFormFieldsAndHeadersAsGiven) {
    std::mutex mutex;
    ServerRequest seen;
    auto server = serve([&](const ServerRequest& request) {
        std::lock_guard lock(mutex);
        seen = request;
        return text_answer(200, "{}");
    });
    const FormFields fields{{"client_id", "123"},
                            {"redirect_uri", "http://localhost:8462/callback"},
                            {"text", "a b&c=d+e"},
                            {"unicode", "gr\xC3\xBC\xC3\x9F"},
                            {"empty", ""}};
    HttpOptions options;
    options.headers = {{"Authorization", "Bearer secret-token"}, {"User-Agent", "Quarvel/2.1"}};
    const HttpResponse response = http_post_form(server->base_url() + "/token", fields, options);
    ASSERT_TRUE(response.received()) << response.error;

    std::lock_guard lock(mutex);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path, "/token");
    EXPECT_EQ(seen.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen.header("Authorization"), "Bearer secret-token");
    EXPECT_EQ(seen.header("User-Agent"), "Quarvel/2.1");
    EXPECT_EQ(form_decode(seen.body), fields);
    EXPECT_EQ(seen.body, form_encode(fields));
}

TEST_F(HttpClientTest, HeadGivesTheHeadersWithoutABody) {
    std::atomic<int> heads = 0;
    auto server = serve([&](const ServerRequest& request) {
        if (request.method == "HEAD") ++heads;
        return text_answer(200, std::string(5000, 'x'));
    });
    const HttpResponse response = http_head(server->base_url() + "/file");
    ASSERT_TRUE(response.received()) << response.error;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Content-Length"), "5000");
    EXPECT_EQ(response.body, "");
    EXPECT_EQ(heads, 1);
}

TEST_F(HttpClientTest, AServerThatGoesQuietRunsIntoTheTimeOut) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto server = serve([released](const ServerRequest&) {
        released.wait_for(std::chrono::seconds(20));
        return text_answer(200, "too late");
    });
    HttpOptions options;
    options.timeout_seconds = 0.5;
    const HttpResponse response = http_get(server->base_url() + "/slow", options);
    release.set_value();
    EXPECT_FALSE(response.received());
    EXPECT_TRUE(response.timed_out);
    EXPECT_EQ(response.error, http_timeout_text(0.5));
    EXPECT_EQ(response.body, "");
}

TEST_F(HttpClientTest, NoServerIsAnErrorNotATimeOut) {
    std::uint16_t port = 0;
    {
        auto server = serve([](const ServerRequest&) { return text_answer(200, ""); });
        port = server->port();
    }
    const HttpResponse response = http_get("http://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_FALSE(response.received());
    EXPECT_EQ(response.status, 0);
    EXPECT_FALSE(response.timed_out);
    EXPECT_FALSE(response.error.empty());
}

class RedirectTest : public HttpClientTest {
protected:
    RedirectTest() {
        other_ = serve([this](const ServerRequest& request) { return record("other", request); });
        server_ = serve([this](const ServerRequest& request) {
            if (request.path == "/start") return redirect(302, "/middle?step=1");
            if (request.path == "/middle") return redirect(301, other_->base_url() + "/final");
            if (request.path == "/see-other") return redirect(303, "final");
            if (request.path == "/keep") return redirect(307, "/final");
            if (request.path == "/away") return redirect(302, "ftp://127.0.0.1/file");
            return record("main", request);
        });
    }

    static ServerAnswer redirect(int status, const std::string& location) {
        return text_answer(status, "moved", {{"Location", location}});
    }

    ServerAnswer record(const std::string& who, const ServerRequest& request) {
        std::lock_guard lock(mutex_);
        arrivals_.push_back(who + " " + request.method + " " + request.path + " auth=" +
                            request.header("Authorization").value_or("-") + " body=" + request.body);
        return text_answer(200, "arrived");
    }

    std::vector<std::string> arrivals() {
        std::lock_guard lock(mutex_);
        return arrivals_;
    }

    std::mutex mutex_;
    std::vector<std::string> arrivals_;
    std::unique_ptr<LoopbackServer> other_;
    std::unique_ptr<LoopbackServer> server_;
};

TEST_F(RedirectTest, EveryHopIsAskedAboutAndCredentialsStayOnTheirSite) {
    std::vector<std::string> asked;
    HttpOptions options;
    options.headers = {{"Authorization", "Bearer secret"}};
    options.redirects.allow = [&](const std::string& next) {
        asked.push_back(next);
        return true;
    };
    const HttpResponse response = http_get(server_->base_url() + "/start", options);
    ASSERT_TRUE(response.received()) << response.error;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "arrived");
    EXPECT_EQ(response.url, other_->base_url() + "/final");
    EXPECT_EQ(asked, (std::vector<std::string>{server_->base_url() + "/middle?step=1", other_->base_url() + "/final"}));
    EXPECT_EQ(arrivals(), std::vector<std::string>{"other GET /final auth=- body="});
}

TEST_F(RedirectTest, ARefusedHopLeavesTheRedirectAsTheAnswer) {
    HttpOptions options;
    options.redirects.allow = [&](const std::string& next) { return next.find(other_->base_url()) != 0; };
    const HttpResponse refused = http_get(server_->base_url() + "/start", options);
    EXPECT_EQ(refused.status, 301);
    EXPECT_EQ(refused.header("Location"), other_->base_url() + "/final");
    EXPECT_EQ(refused.url, server_->base_url() + "/middle?step=1");
    EXPECT_EQ(refused.body, "moved");

    options = {};
    options.redirects.max_redirects = 0;
    const HttpResponse unfollowed = http_get(server_->base_url() + "/start", options);
    EXPECT_EQ(unfollowed.status, 302);
    EXPECT_EQ(unfollowed.header("Location"), "/middle?step=1");

    const HttpResponse other_scheme = http_get(server_->base_url() + "/away");
    EXPECT_EQ(other_scheme.status, 302);
    EXPECT_TRUE(arrivals().empty());
}

TEST_F(RedirectTest, SeeOtherTurnsAPostIntoAGetWhileTemporaryRedirectKeepsIt) {
    http_post_form(server_->base_url() + "/see-other", {{"a", "1"}});
    http_post_form(server_->base_url() + "/keep", {{"b", "2"}});
    EXPECT_EQ(arrivals(), (std::vector<std::string>{"main GET /final auth=- body=", "main POST /final auth=- body=b=2"}));
}

TEST_F(HttpClientTest, StreamsABodyPieceByPieceWithProgress) {
    std::string big;
    for (int i = 0; big.size() < 700000; ++i) big += std::to_string(i) + ",";
    auto server = serve([&](const ServerRequest&) { return text_answer(200, big); });

    std::string assembled;
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> reports;
    BodyStream stream;
    stream.on_piece = [&](std::string_view piece) {
        assembled.append(piece);
        return true;
    };
    stream.on_progress = [&](std::uint64_t received, std::optional<std::uint64_t> total) {
        reports.emplace_back(received, total);
    };
    const HttpResponse response = http_get_streamed(server->base_url() + "/installer", stream);
    ASSERT_TRUE(response.received()) << response.error;
    EXPECT_EQ(response.body, "");
    EXPECT_EQ(assembled, big);
    ASSERT_GT(reports.size(), 1u);
    for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i].first, reports[i - 1].first);
    EXPECT_EQ(reports.back(), std::make_pair(std::uint64_t{big.size()}, std::optional<std::uint64_t>{big.size()}));

    BodyStream cancelling;
    cancelling.on_piece = [](std::string_view) { return false; };
    const HttpResponse cancelled = http_get_streamed(server->base_url() + "/installer", cancelling);
    EXPECT_FALSE(cancelled.received());
    EXPECT_EQ(cancelled.error, "The transfer was cancelled.");
}

TEST(FormEncoding, EncodesAndDecodesTheFormRules) {
    EXPECT_EQ(form_encode({{"redirect_uri", "http://localhost:8462/callback"}, {"scope", "identify email"}}),
              "redirect_uri=http%3A%2F%2Flocalhost%3A8462%2Fcallback&scope=identify+email");
    EXPECT_EQ(form_encode({{"safe", "Az09-._~"}, {"k&=", "\xC3\xA9"}}), "safe=Az09-._~&k%26%3D=%C3%A9");
    EXPECT_EQ(form_decode("code=a%2Fb+c&error=&flag&bad=%zz%4"),
              (FormFields{{"code", "a/b c"}, {"error", ""}, {"flag", ""}, {"bad", "%zz%4"}}));
    EXPECT_EQ(form_value(form_decode("a=1&b=2&a=3"), "a"), "1");
    EXPECT_EQ(form_value(form_decode("a=1"), "b"), std::nullopt);
}

TEST(ResolveUrl, FindsTheAddressALinkNames) {
    struct Case {
        const char* base;
        const char* reference;
        const char* expected;
    };
    for (const Case& c : {
             Case{"https://example.com/a/b/page.html?x=1", "files/Setup.exe", "https://example.com/a/b/files/Setup.exe"},
             Case{"https://example.com/a/b/page.html", "../up.html", "https://example.com/a/up.html"},
             Case{"https://example.com/a/b/page.html", "/root?q=2", "https://example.com/root?q=2"},
             Case{"https://example.com/a/page.html?x=1", "?y=2", "https://example.com/a/page.html?y=2"},
             Case{"https://example.com/a/page.html", "//cdn.example.net/f", "https://cdn.example.net/f"},
             Case{"https://example.com", "next", "https://example.com/next"},
             Case{"https://example.com/a/", "HTTP://other.org/./x/../y", "http://other.org/y"},
             Case{"http://127.0.0.1:5000/a/b", "./c/#frag", "http://127.0.0.1:5000/a/c/"},
         }) {
        EXPECT_EQ(resolve_url(c.base, c.reference), c.expected) << c.base << " + " << c.reference;
    }
}

}  // namespace
}  // namespace quarvel::platform
