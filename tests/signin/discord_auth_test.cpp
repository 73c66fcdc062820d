// The whole sign-in flow for real on loopback: the local callback server, the
// real HTTP client, the simulated provider and the simulated PC's browser. The
// PC's manual clock records the rate-limit sleeps instead of sleeping.

#include "signin/discord_auth.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <thread>

#include "platform/crypto.h"
#include "platform/http_client.h"
#include "platform/loopback_server.h"
#include "platform/platform.h"
#include "platform/sim/sim_discord.h"
#include "platform/sim/sim_pc.h"

namespace quarvel::signin {
namespace {

using namespace std::chrono_literals;
using platform::FormFields;
using platform::HttpResponse;
using platform::sim::SimAnswer;
using platform::sim::SimDiscord;
using platform::sim::SimPc;
using Endpoint = SimDiscord::Endpoint;

const std::string CLOSE_TAB = "You can close this tab.";
const std::string RATE_LIMITED_6 =
    "Discord is limiting sign-in requests right now (too many in a short time). Wait about 6 seconds, then press "
    "Log in again.";

// What the callbacks reported, from whichever thread they ran on.
class Outcome {
public:
    DiscordLogin::SuccessCallback success() {
        return [this](const DiscordUser& user) {
            std::lock_guard lock(mutex_);
            users_.push_back(user);
            changed_.notify_all();
        };
    }
    DiscordLogin::ErrorCallback error() {
        return [this](const std::string& message) {
            std::lock_guard lock(mutex_);
            errors_.push_back(message);
            changed_.notify_all();
        };
    }
    // Waits (generously) for the first report.
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 30s, [&] { return !users_.empty() || !errors_.empty(); });
    }
    std::vector<DiscordUser> users() {
        std::lock_guard lock(mutex_);
        return users_;
    }
    std::vector<std::string> errors() {
        std::lock_guard lock(mutex_);
        return errors_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<DiscordUser> users_;
    std::vector<std::string> errors_;
};

std::string title_of(const HttpResponse& page) {
    const auto begin = page.body.find("<h2>");
    const auto end = page.body.find("</h2>");
    if (begin == std::string::npos || end == std::string::npos) return "";
    return page.body.substr(begin + 4, end - begin - 4);
}

std::string message_of(const HttpResponse& page) {
    const auto begin = page.body.find("<p>");
    const auto end = page.body.find("</p>");
    if (begin == std::string::npos || end == std::string::npos) return "";
    return page.body.substr(begin + 3, end - begin - 3);
}

// A text as the page shows it, escaped.
std::string shown(const std::string& text) {
    HttpResponse page;
    page.body = html("", text);
    return message_of(page);
}

FormFields query_of(const std::string& url) { return platform::form_decode(url.substr(url.find('?') + 1)); }

class SignInTest : public ::testing::Test {
protected:
    DiscordLoginOptions options() {
        DiscordLoginOptions options;
        options.client_id = "1094858392017";
        options.callback_port = 0;  // any free port: tests may run side by side
        options.endpoints = DiscordEndpoints::on_hosts(discord_->base_url(), discord_->base_url() + "/cdn");
        return options;
    }

    DiscordLogin& start() {
        login_ = std::make_unique<DiscordLogin>(outcome_.success(), outcome_.error(), options());
        login_->start();
        return *login_;
    }

    // Signs in through the simulated browser and gives the page its tab ended on.
    HttpResponse sign_in() {
        start();
        outcome_.wait();
        const auto pages = discord_->finish_browsing();
        return pages.empty() ? HttpResponse{} : pages.back();
    }

    // One attempt against a provider of the test's own, which also plays the browser;
    // gives the page the tab ended on.
    HttpResponse sign_in_with(SimDiscord& provider, Outcome& outcome, std::string image_host = "") {
        auto options = this->options();
        options.endpoints =
            DiscordEndpoints::on_hosts(provider.base_url(), image_host.empty() ? provider.base_url() : image_host);
        DiscordLogin login(outcome.success(), outcome.error(), options);
        login.start();
        outcome.wait();
        const auto pages = provider.finish_browsing();
        return pages.empty() ? HttpResponse{} : pages.back();
    }

    // The address the browser was sent to.
    std::string authorize_url() {
        const auto calls = pc_->shell_calls();
        return calls.empty() ? "" : calls.back().target;
    }

    // The port of the local server, from the redirect address the browser was given.
    std::string callback_port() {
        const std::string prefix = "http://localhost:";
        const std::string redirect_uri = platform::form_value(query_of(authorize_url()), "redirect_uri").value_or("");
        if (!redirect_uri.starts_with(prefix)) return "";
        return redirect_uri.substr(prefix.size(), redirect_uri.find('/', prefix.size()) - prefix.size());
    }

    std::string callback_base() { return "http://127.0.0.1:" + callback_port(); }

    std::string state() { return platform::form_value(query_of(authorize_url()), "state").value_or(""); }

    bool callback_server_answers() { return platform::http_get(callback_base() + "/callback").received(); }

    // Plays the browser by hand: the next address opened is only recorded.
    void open_nothing() {
        pc_->set_url_opener([](const std::string&) { return platform::Result{true, ""}; });
    }

    std::shared_ptr<SimPc> pc_ = SimPc::create({.default_machine = false});
    platform::ScopedSystem guard_{pc_->system()};
    std::unique_ptr<SimDiscord> discord_ = SimDiscord::start(*pc_);
    Outcome outcome_;
    std::unique_ptr<DiscordLogin> login_;
};

TEST_F(SignInTest, SignsInEndToEndAndStopsListening) {
    const HttpResponse page = sign_in();

    ASSERT_EQ(outcome_.errors(), std::vector<std::string>{});
    const DiscordUser expected{"412876305591451648", "frostbyte", "FrostByte",
                               discord_->base_url() + "/cdn/avatars/412876305591451648/7c3f9a21d4b8e6f0a5c2e9b1d7f40a63.png?size=128"};
    EXPECT_EQ(outcome_.users(), std::vector<DiscordUser>{expected});
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(title_of(page), shown("You're logged in!"));
    EXPECT_EQ(message_of(page), "You can close this tab and return to Quarvel.");
    EXPECT_NE(page.body.find("<title>Quarvel</title>"), std::string::npos);
    EXPECT_FALSE(callback_server_answers());
    EXPECT_TRUE(pc_->sleeps().empty());
}

// Open descriptors of this process, where the system lists them.
std::optional<int> open_descriptors() {
    std::error_code error;
    std::filesystem::directory_iterator listing("/proc/self/fd", error);
    if (error) return std::nullopt;
    return static_cast<int>(std::distance(listing, std::filesystem::directory_iterator()));
}

// The count once it has come back down to `expected`. Threads that already
// said their last word (the provider's connection handlers, and under Wine
// each exiting thread's own server pipes) release their descriptors a moment
// after the attempt reports, so this waits; a real leak never comes back down,
// and the count it ends on is what gets compared.
std::optional<int> open_descriptors_once_down_to(std::optional<int> expected) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    auto count = open_descriptors();
    while (count && expected && *count > *expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        count = open_descriptors();
    }
    return count;
}

TEST_F(SignInTest, AFinishedAttemptLeavesNothingOpen) {
    sign_in();  // the provider's and the client's own first-use resources
    login_.reset();
    sign_in();  // and anything opened lazily on a second use
    login_.reset();
    const auto before = open_descriptors();
    if (!before) GTEST_SKIP() << "this system does not list open descriptors";
    for (int attempt = 0; attempt < 5; ++attempt) {
        sign_in();
        login_.reset();
    }
    // The count taken before may still hold a handle of the warm-up that was closing,
    // so ending below it is fine; ending above it is a leak.
    const auto after = open_descriptors_once_down_to(before);
    ASSERT_TRUE(after);
    EXPECT_LE(*after, *before);
    EXPECT_EQ(outcome_.users().size(), 7u);
}

TEST_F(SignInTest, AsksForTheCodeWithPkceAndAFreshState) {
    sign_in();
    const std::string url = authorize_url();
    ASSERT_EQ(url.rfind(discord_->base_url() + "/api/oauth2/authorize?", 0), 0u) << url;

    const FormFields query = query_of(url);
    std::vector<std::string> keys;
    for (const auto& [key, value] : query) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"client_id", "redirect_uri", "response_type", "scope", "prompt",
                                              "code_challenge", "code_challenge_method", "state"}));
    const auto value = [&](const char* key) { return platform::form_value(query, key).value_or(""); };
    EXPECT_EQ(value("client_id"), "1094858392017");
    EXPECT_EQ(value("redirect_uri"), "http://localhost:" + callback_port() + "/callback");
    EXPECT_EQ(value("response_type"), "code");
    EXPECT_EQ(value("scope"), "identify");
    EXPECT_EQ(value("prompt"), "consent");
    EXPECT_EQ(value("code_challenge_method"), "S256");
    EXPECT_EQ(value("state").size(), 43u);

    // The verifier that reached the token endpoint belongs to the challenge.
    const FormFields token = discord_->last_token_request();
    std::vector<std::string> token_keys;
    for (const auto& [key, v] : token) token_keys.push_back(key);
    EXPECT_EQ(token_keys, (std::vector<std::string>{"client_id", "grant_type", "code", "redirect_uri", "code_verifier"}));
    const std::string verifier = platform::form_value(token, "code_verifier").value_or("");
    EXPECT_EQ(verifier.size(), 86u);
    EXPECT_EQ(platform::base64url(platform::sha256(verifier)), value("code_challenge"));
    EXPECT_EQ(platform::form_value(token, "redirect_uri"), value("redirect_uri"));

    // Another attempt draws everything afresh.
    Outcome second;
    DiscordLogin again(second.success(), second.error(), options());
    again.start();
    second.wait();
    discord_->finish_browsing();
    const FormFields next = query_of(authorize_url());
    EXPECT_NE(platform::form_value(next, "state"), value("state"));
    EXPECT_NE(platform::form_value(next, "code_challenge"), value("code_challenge"));
}

TEST_F(SignInTest, ARedirectWithoutThisAttemptsStateIsTurnedAwayAndTheRealOneStillWorks) {
    open_nothing();
    start();
    const std::string base = callback_base();
    for (const std::string& forged : {base + "/callback?code=chosen-by-an-attacker&state=guessed",
                                      base + "/callback?code=chosen-by-an-attacker",
                                      base + "/callback?error=access_denied"}) {
        const HttpResponse page = platform::http_get(forged);
        EXPECT_EQ(page.status, 200) << forged;
        EXPECT_EQ(title_of(page), "Login failed") << forged;
    }
    EXPECT_EQ(platform::http_get(base + "/favicon.ico").status, 404);
    EXPECT_TRUE(outcome_.errors().empty());
    EXPECT_EQ(discord_->requests(Endpoint::Token), 0);

    const HttpResponse page = platform::http_get(authorize_url());
    outcome_.wait();
    EXPECT_EQ(title_of(page), shown("You're logged in!"));
    EXPECT_EQ(outcome_.users().size(), 1u);
    EXPECT_EQ(discord_->requests(Endpoint::Token), 1);
}

TEST_F(SignInTest, TheRedirectsDiscordSendsBackOnRefusalOrWithoutACode) {
    struct Case {
        std::string name;
        std::string denial_error;  // played by the provider
        std::string denial_description;
        std::string query;  // else the browser is played by hand with this query
        std::string message;
        std::string title;
    };
    for (const Case& c : {
             Case{"denied", "access_denied", "", "", "Discord denied the request: access_denied", "Login cancelled"},
             Case{"denied with a reason", "access_denied", "The resource owner denied the request", "",
                  "Discord denied the request: access_denied The resource owner denied the request", "Login cancelled"},
             Case{"no code", "", "", "", "Discord did not return an authorization code.", "Login failed"},
             Case{"empty code", "", "", "code=", "Discord did not return an authorization code.", "Login failed"},
         }) {
        SCOPED_TRACE(c.name);
        auto pc = SimPc::create({.default_machine = false});
        platform::ScopedSystem guard(pc->system());
        auto provider = SimDiscord::start(*pc);
        provider->set_denial(c.denial_error, c.denial_description);
        if (c.denial_error.empty()) pc->set_url_opener([](const std::string&) { return platform::Result{true, ""}; });

        Outcome outcome;
        auto options = this->options();
        options.endpoints = DiscordEndpoints::on_hosts(provider->base_url(), provider->base_url());
        DiscordLogin login(outcome.success(), outcome.error(), options);
        login.start();
        HttpResponse page;
        if (c.denial_error.empty()) {
            const std::string url = pc->shell_calls().back().target;
            const std::string redirect = platform::form_value(query_of(url), "redirect_uri").value_or("");
            const std::string the_state = platform::form_value(query_of(url), "state").value_or("");
            page = platform::http_get(redirect + "?" + (c.query.empty() ? "" : c.query + "&") + "state=" + the_state);
            outcome.wait();
        } else {
            outcome.wait();
            page = provider->finish_browsing().back();
        }
        EXPECT_EQ(outcome.errors(), std::vector<std::string>{c.message});
        EXPECT_TRUE(outcome.users().empty());
        EXPECT_EQ(title_of(page), c.title);
        EXPECT_EQ(message_of(page), CLOSE_TAB);
        EXPECT_EQ(provider->requests(Endpoint::Token), 0);
    }
}

TEST_F(SignInTest, WaitsOutDiscordsRateLimit) {
    const std::string no_hint = "{}";
    struct Case {
        std::string name;
        Endpoint endpoint;
        std::vector<SimAnswer> limited;
        std::vector<std::chrono::milliseconds> sleeps;
        std::string error;  // empty: the sign-in succeeds in the end
    };
    const SimAnswer asks_1_5{429, {}, R"({"message": "You are being rate limited.", "retry_after": 1.5, "global": false})"};
    const SimAnswer header_2{429, {{"Retry-After", "2"}}, "rate limited"};
    const SimAnswer silent{429, {}, no_hint};
    const SimAnswer asks_10{429, {}, R"({"retry_after": 10})"};
    for (const Case& c : {
             Case{"retry_after in the body", Endpoint::Token, {asks_1_5}, {1800ms}, ""},
             Case{"Retry-After header", Endpoint::Profile, {header_2}, {2300ms}, ""},
             Case{"no hint, then through", Endpoint::Token, {silent, silent, silent}, {5300ms, 5300ms, 5300ms}, ""},
             Case{"four in a row", Endpoint::Token, {silent, silent, silent, silent}, {5300ms, 5300ms, 5300ms}, RATE_LIMITED_6},
             Case{"waits past 25 s", Endpoint::Profile, {asks_10, asks_10, asks_10}, {10300ms, 10300ms},
                  "Discord is limiting sign-in requests right now (too many in a short time). Wait about 11 seconds, "
                  "then press Log in again."},
         }) {
        SCOPED_TRACE(c.name);
        auto pc = SimPc::create({.default_machine = false});
        platform::ScopedSystem guard(pc->system());
        auto provider = SimDiscord::start(*pc);
        for (const SimAnswer& answer : c.limited) provider->queue_answer(c.endpoint, answer);

        Outcome outcome;
        const HttpResponse page = sign_in_with(*provider, outcome);

        EXPECT_EQ(pc->sleeps(), c.sleeps);
        if (c.error.empty()) {
            EXPECT_EQ(outcome.users().size(), 1u);
            EXPECT_TRUE(outcome.errors().empty());
        } else {
            EXPECT_TRUE(outcome.users().empty());
            EXPECT_EQ(outcome.errors(), std::vector<std::string>{c.error});
            EXPECT_EQ(message_of(page), shown(c.error + " \xE2\x80\x94 you can close this tab."));
            EXPECT_EQ(provider->requests(c.endpoint), static_cast<int>(c.limited.size()));
        }
    }
}

TEST_F(SignInTest, TokenAndProfileFailuresReachTheUserWithTheirTexts) {
    struct Case {
        std::string name;
        Endpoint endpoint;
        SimAnswer answer;
        std::string error;
        std::string page_message;  // empty: the error followed by " — you can close this tab."
    };
    const std::string long_body = R"({"error": "invalid_grant", "error_description": ")" + std::string(300, 'x') + "\"}";
    for (const Case& c : {
             Case{"token refused", Endpoint::Token, {400, {}, R"({"error": "invalid_grant"})"},
                  R"(Discord rejected the token exchange (HTTP 400): {"error": "invalid_grant"})", ""},
             Case{"long refusal", Endpoint::Token, {401, {}, long_body},
                  "Discord rejected the token exchange (HTTP 401): " + long_body.substr(0, 250), ""},
             Case{"token in a redirect", Endpoint::Token,
                  {302, {{"Location", "/elsewhere"}}, R"({"token_type": "Bearer", "access_token": "t"})"},
                  R"(Discord rejected the token exchange (HTTP 302): {"token_type": "Bearer", "access_token": "t"})", ""},
             Case{"no token", Endpoint::Token, {200, {}, R"({"token_type": "Bearer", "access_token": ""})"},
                  "Discord did not return an access token.", ""},
             Case{"token answer is not JSON", Endpoint::Token, {200, {}, "<html>maintenance</html>"}, "", CLOSE_TAB},
             Case{"profile refused", Endpoint::Profile, {401, {}, R"({"message": "401: Unauthorized", "code": 0})"},
                  "Could not fetch your Discord profile (HTTP 401).", ""},
             Case{"profile broken", Endpoint::Profile, {502, {}, "Bad Gateway"},
                  "Could not fetch your Discord profile (HTTP 502).", ""},
         }) {
        SCOPED_TRACE(c.name);
        auto pc = SimPc::create({.default_machine = false});
        platform::ScopedSystem guard(pc->system());
        auto provider = SimDiscord::start(*pc);
        provider->queue_answer(c.endpoint, c.answer);

        Outcome outcome;
        const HttpResponse page = sign_in_with(*provider, outcome);

        EXPECT_TRUE(outcome.users().empty());
        ASSERT_EQ(outcome.errors().size(), 1u);
        if (c.error.empty()) {
            EXPECT_EQ(outcome.errors()[0].rfind("Unexpected error: ", 0), 0u) << outcome.errors()[0];
        } else {
            EXPECT_EQ(outcome.errors()[0], c.error);
        }
        EXPECT_EQ(title_of(page), "Login failed");
        EXPECT_EQ(message_of(page), shown(c.page_message.empty() ? c.error + " \xE2\x80\x94 you can close this tab."
                                                                 : c.page_message));
    }
}

TEST_F(SignInTest, ACutOffTokenAnswerNeverShowsTheToken) {
    const std::string token = "mfa.Vq8xTokenThatMustStaySecret";
    for (const std::string& body : {R"({"token_type": "Bearer", "access_token": ")" + token,
                                     R"({"access_token": )" + token + "}"}) {
        SCOPED_TRACE(body);
        auto pc = SimPc::create({.default_machine = false});
        platform::ScopedSystem guard(pc->system());
        auto provider = SimDiscord::start(*pc);
        provider->queue_answer(Endpoint::Token, {200, {}, body});

        Outcome outcome;
        const HttpResponse page = sign_in_with(*provider, outcome);

        ASSERT_EQ(outcome.errors().size(), 1u);
        EXPECT_EQ(outcome.errors()[0].rfind("Unexpected error: ", 0), 0u) << outcome.errors()[0];
        EXPECT_EQ(outcome.errors()[0].find("TokenThatMustStaySecret"), std::string::npos) << outcome.errors()[0];
        EXPECT_EQ(page.body.find("TokenThatMustStaySecret"), std::string::npos);
        EXPECT_EQ(provider->requests(Endpoint::Profile), 0);
    }
}

TEST_F(SignInTest, TheCodeAndTheTokenNeverFollowARedirect) {
    std::atomic<int> taken{0};
    std::string error;
    auto elsewhere = platform::LoopbackServer::start(
        0,
        [&](const platform::ServerRequest&) {
            ++taken;
            return platform::ServerAnswer{200, {{"Content-Type", "application/json"}}, R"({"access_token": "x"})"};
        },
        error);
    ASSERT_TRUE(elsewhere) << error;
    struct Case {
        Endpoint endpoint;
        int status;
        std::string error_start;
    };
    for (const auto& [endpoint, status, error_start] :
         {Case{Endpoint::Token, 307, "Discord rejected the token exchange (HTTP 307)"},
          Case{Endpoint::Token, 308, "Discord rejected the token exchange (HTTP 308)"},
          Case{Endpoint::Profile, 302, "Unexpected error: "}}) {
        SCOPED_TRACE(status);
        auto pc = SimPc::create({.default_machine = false});
        platform::ScopedSystem guard(pc->system());
        auto provider = SimDiscord::start(*pc);
        provider->queue_answer(endpoint, {status, {{"Location", elsewhere->base_url() + "/collect"}}, ""});

        Outcome outcome;
        const HttpResponse page = sign_in_with(*provider, outcome);

        EXPECT_EQ(taken, 0);
        EXPECT_TRUE(outcome.users().empty());
        ASSERT_EQ(outcome.errors().size(), 1u);
        EXPECT_EQ(outcome.errors()[0].rfind(error_start, 0), 0u) << outcome.errors()[0];
        EXPECT_EQ(title_of(page), "Login failed");
    }
}

TEST_F(SignInTest, AnUnreachableTokenEndpointIsAnUnexpectedError) {
    std::uint16_t closed_port = 0;
    {
        std::string error;
        auto gone = platform::LoopbackServer::start(0, [](const platform::ServerRequest&) { return platform::ServerAnswer{}; },
                                                    error);
        ASSERT_TRUE(gone) << error;
        closed_port = gone->port();
    }
    auto options = this->options();
    options.endpoints.token_url = "http://127.0.0.1:" + std::to_string(closed_port) + "/api/oauth2/token";
    DiscordLogin login(outcome_.success(), outcome_.error(), options);
    login.start();
    outcome_.wait();
    const HttpResponse page = discord_->finish_browsing().back();

    ASSERT_EQ(outcome_.errors().size(), 1u);
    EXPECT_EQ(outcome_.errors()[0].rfind("Unexpected error: ", 0), 0u) << outcome_.errors()[0];
    EXPECT_GT(outcome_.errors()[0].size(), std::string("Unexpected error: ").size());
    EXPECT_EQ(title_of(page), "Login failed");
    EXPECT_EQ(message_of(page), CLOSE_TAB);
    EXPECT_TRUE(outcome_.users().empty());
}

TEST_F(SignInTest, TheUserRecordFollowsTheProfilesNameAndAvatar) {
    struct Case {
        std::string name;
        nlohmann::json profile;
        std::string global_name;
        std::optional<std::string> avatar_path;  // after the image host
    };
    for (const Case& c : {
             Case{"still picture", {{"id", "77"}, {"username", "neo"}, {"global_name", "Neo"}, {"avatar", "5ab0"}}, "Neo",
                  "/avatars/77/5ab0.png?size=128"},
             Case{"animated", {{"id", "77"}, {"username", "neo"}, {"global_name", "Neo"}, {"avatar", "a_5ab0"}}, "Neo",
                  "/avatars/77/a_5ab0.gif?size=128"},
             Case{"no avatar", {{"id", "77"}, {"username", "neo"}, {"global_name", "Neo"}, {"avatar", nullptr}}, "Neo",
                  std::nullopt},
             Case{"empty avatar", {{"id", "77"}, {"username", "neo"}, {"avatar", ""}}, "neo", std::nullopt},
             Case{"no display name", {{"id", "77"}, {"username", "neo"}, {"global_name", nullptr}}, "neo", std::nullopt},
             Case{"empty display name", {{"id", "77"}, {"username", "neo"}, {"global_name", ""}}, "neo", std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        auto pc = SimPc::create({.default_machine = false});
        platform::ScopedSystem guard(pc->system());
        auto provider = SimDiscord::start(*pc);
        provider->set_user(c.profile);

        Outcome outcome;
        sign_in_with(*provider, outcome, "https://images.example");

        ASSERT_EQ(outcome.users().size(), 1u) << ::testing::PrintToString(outcome.errors());
        const DiscordUser user = outcome.users()[0];
        EXPECT_EQ(user.id, "77");
        EXPECT_EQ(user.username, "neo");
        EXPECT_EQ(user.global_name, c.global_name);
        if (c.avatar_path) {
            EXPECT_EQ(user.avatar_url, "https://images.example" + *c.avatar_path);
        } else {
            EXPECT_EQ(user.avatar_url, std::nullopt);
        }
    }
}

TEST_F(SignInTest, APortAlreadyInUseOpensNoBrowser) {
    std::string error;
    auto other = platform::LoopbackServer::start(0, [](const platform::ServerRequest&) { return platform::ServerAnswer{}; },
                                                 error);
    ASSERT_TRUE(other) << error;
    auto options = this->options();
    options.callback_port = other->port();
    DiscordLogin login(outcome_.success(), outcome_.error(), options);
    login.start();

    EXPECT_EQ(outcome_.errors(), std::vector<std::string>{"Port " + std::to_string(other->port()) +
                                                         " is already in use. Close any other running copy of "
                                                         "Quarvel and try again."});
    EXPECT_TRUE(pc_->shell_calls().empty());
}

TEST_F(SignInTest, WhenNoBrowserOpensTheServerStopsSoTheNextAttemptCanListen) {
    pc_->set_url_opener([](const std::string&) { return platform::Result{false, "No application is associated."}; });
    start();
    EXPECT_EQ(outcome_.errors(), std::vector<std::string>{"Could not open the browser: No application is associated."});
    EXPECT_FALSE(callback_server_answers());
}

TEST(Pkce, VerifierAndChallengeHaveTheirLengthsAndNoPadding) {
    auto pc = SimPc::create({.default_machine = false});
    platform::ScopedSystem guard(pc->system());
    const auto pair = make_pkce_pair();
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->verifier.size(), 86u);
    EXPECT_EQ(pair->challenge.size(), 43u);
    for (const std::string& text : {pair->verifier, pair->challenge}) {
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos)
            << text;
    }
    EXPECT_EQ(pair->challenge, platform::base64url(platform::sha256(pair->verifier)));
    EXPECT_NE(make_pkce_pair()->verifier, pair->verifier);
}

TEST(LoginPage, EscapesWhatItShows) {
    const std::string page = html("<script>alert('x')</script>", "Tom & \"Jerry\"");
    EXPECT_NE(page.find("<title>Quarvel</title>"), std::string::npos);
    EXPECT_NE(page.find("<h2>&lt;script&gt;alert(&#x27;x&#x27;)&lt;/script&gt;</h2>"), std::string::npos);
    EXPECT_NE(page.find("<p>Tom &amp; &quot;Jerry&quot;</p>"), std::string::npos);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
}

TEST(RetryAfter, ReadsTheBodyThenTheHeaderThenFiveSeconds) {
    struct Case {
        std::string body;
        platform::HttpHeaders headers;
        double seconds;
    };
    for (const Case& c : {Case{R"({"retry_after": 1.5})", {{"Retry-After", "9"}}, 1.5},
                          Case{R"({"retry_after": "abc"})", {{"Retry-After", "3"}}, 3.0},
                          Case{"not json", {{"retry-after", "0.25"}}, 0.25},
                          Case{"{}", {{"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}}, 5.0},
                          Case{R"({"retry_after": -4})", {{"Retry-After", "2"}}, 2.0},
                          Case{"not json", {{"Retry-After", "-2"}}, 5.0},
                          Case{"", {}, 5.0}}) {
        HttpResponse response;
        response.status = 429;
        response.body = c.body;
        response.headers = c.headers;
        EXPECT_DOUBLE_EQ(retry_after_seconds(response), c.seconds) << c.body;
    }
}

}  // namespace
}  // namespace quarvel::signin
