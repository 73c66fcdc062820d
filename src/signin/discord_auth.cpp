#include "signin/discord_auth.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/crypto.h"
#include "platform/http_client.h"
#include "platform/loopback_server.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace quarvel::signin {

namespace {

using nlohmann::json;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::ServerAnswer;
using platform::ServerRequest;

constexpr double REQUEST_TIMEOUT_SECONDS = 10.0;
constexpr double RATE_LIMIT_MARGIN_SECONDS = 0.3;
constexpr double DEFAULT_RETRY_AFTER_SECONDS = 5.0;
constexpr std::size_t ERROR_BODY_LIMIT = 250;  // characters of an error answer quoted to the user
constexpr std::size_t STATE_BYTES = 32;
constexpr std::size_t VERIFIER_BYTES = 64;

const char* const CLOSE_TAB = "You can close this tab.";

struct EndpointsSetting {
    std::mutex mutex;
    DiscordEndpoints endpoints = DiscordEndpoints::on_hosts(DISCORD_API_HOST, DISCORD_IMAGE_HOST);
};

EndpointsSetting& endpoints_setting() {
    static EndpointsSetting setting;
    return setting;
}

// A number, or a text that is one number as a whole; nothing for anything else.
std::optional<double> number_in(const json& value) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return std::nullopt;
    const std::string text = platform::trim(value.get<std::string>());
    double number = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, number);
    if (ec != std::errc{} || ptr != end || text.empty()) return std::nullopt;
    return number;
}

// A wait that can be waited: finite and not negative (a negative one would be
// told to the user as such and would shorten the other waits' budget).
std::optional<double> usable_wait(std::optional<double> number) {
    if (number && std::isfinite(*number) && *number >= 0) return number;
    return std::nullopt;
}

// The first `limit` characters (code points) of UTF-8 text.
std::string first_characters(const std::string& text, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == limit) return text.substr(0, i);
    }
    return text;
}

std::string html_escape(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&#x27;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

// Compares secrets in time that does not depend on where they differ.
bool same_secret(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// A text field of Discord's answer; an id may come as a number.
std::optional<std::string> text_field(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return it->dump();
    return std::nullopt;
}

// A body that is not a JSON object is an unexpected error. The parser's own
// message quotes the text it stopped at, which in a cut-off token answer is the
// token itself, so it never reaches the user.
json parse_object(const HttpResponse& response) {
    json body = json::parse(response.body, nullptr, false);
    if (!body.is_object()) throw std::runtime_error("Discord's answer was not a JSON object.");
    return body;
}

// A network failure or time-out: no answer to judge.
void require_answer(const HttpResponse& response) {
    if (!response.received()) throw std::runtime_error(response.error);
}

ServerAnswer page(const std::string& title, const std::string& message) {
    return {200, {{"Content-Type", "text/html; charset=utf-8"}}, html(title, message)};
}

DiscordUser user_from_profile(const json& profile, const std::string& image_base) {
    DiscordUser user;
    const auto id = text_field(profile, "id");
    const auto username = text_field(profile, "username");
    if (!id || id->empty() || !username) throw std::runtime_error("Discord's profile answer has no user id or name.");
    user.id = *id;
    user.username = *username;
    const auto global_name = text_field(profile, "global_name");
    user.global_name = global_name && !global_name->empty() ? *global_name : user.username;
    const auto avatar = text_field(profile, "avatar");
    if (avatar && !avatar->empty()) {
        const char* ext = avatar->starts_with("a_") ? "gif" : "png";  // "a_": an animated avatar
        user.avatar_url = image_base + "/avatars/" + user.id + "/" + *avatar + "." + ext + "?size=128";
    }
    return user;
}

}  // namespace

// ---------------------------------------------------------------- endpoints

DiscordEndpoints DiscordEndpoints::on_hosts(const std::string& api_host, const std::string& image_host) {
    return {api_host + "/api/oauth2/authorize", api_host + "/api/oauth2/token", api_host + "/api/v10", image_host};
}

DiscordEndpoints discord_endpoints() {
    auto& setting = endpoints_setting();
    std::lock_guard lock(setting.mutex);
    return setting.endpoints;
}

void use_discord_endpoints(DiscordEndpoints endpoints) {
    auto& setting = endpoints_setting();
    std::lock_guard lock(setting.mutex);
    setting.endpoints = std::move(endpoints);
}

// ---------------------------------------------------------------- parts of the flow

std::optional<PkcePair> make_pkce_pair() {
    const auto bytes = platform::random_bytes(VERIFIER_BYTES);
    if (!bytes) return std::nullopt;
    PkcePair pair;
    pair.verifier = platform::base64url(*bytes);
    pair.challenge = platform::base64url(platform::sha256(pair.verifier));
    return pair;
}

std::string build_authorize_url(const DiscordLoginOptions& options, const std::string& redirect_uri,
                                const std::string& challenge, const std::string& state) {
    return options.endpoints.authorize_url + "?" +
           platform::form_encode({{"client_id", options.client_id},
                                  {"redirect_uri", redirect_uri},
                                  {"response_type", "code"},
                                  {"scope", options.scopes},
                                  {"prompt", "consent"},
                                  {"code_challenge", challenge},
                                  {"code_challenge_method", "S256"},
                                  {"state", state}});
}

HttpResponse request_with_retry(const HttpRequest& request, double max_wait, int tries) {
    // These requests carry the code, the verifier or the token, and Discord's
    // endpoints never redirect: a redirect is answered as it stands rather than
    // taking the secrets to an address nobody checked.
    const platform::RedirectPolicy no_redirects{.max_redirects = 0};
    double waited = 0;
    for (int attempt = 1;; ++attempt) {
        HttpResponse response = platform::http_send(request, no_redirects);
        if (response.status != 429) return response;
        const double delay = retry_after_seconds(response) + RATE_LIMIT_MARGIN_SECONDS;
        if (attempt >= tries || waited + delay > max_wait) return response;
        platform::sleep_for(std::chrono::milliseconds(std::llround(std::max(0.0, delay) * 1000.0)));
        waited += delay;
    }
}

double retry_after_seconds(const HttpResponse& response) {
    const json body = json::parse(response.body, nullptr, false);
    if (body.is_object() && body.contains("retry_after")) {
        if (const auto seconds = usable_wait(number_in(body["retry_after"]))) return *seconds;
    }
    if (const auto header = response.header("Retry-After")) {
        if (const auto seconds = usable_wait(number_in(json(*header)))) return *seconds;
    }
    return DEFAULT_RETRY_AFTER_SECONDS;
}

std::string rate_limit_message(const HttpResponse& response) {
    const double wait = std::clamp(retry_after_seconds(response), -1e9, 1e9);
    const long long seconds = static_cast<long long>(wait) + 1;
    return "Discord is limiting sign-in requests right now (too many in a short time). Wait about " +
           std::to_string(seconds) + " seconds, then press Log in again.";
}

std::string html(const std::string& title, const std::string& message) {
    return "<!DOCTYPE html>\n"
           "<html lang=\"en\">\n"
           "<head>\n"
           "<meta charset=\"utf-8\">\n"
           "<title>Quarvel</title>\n"
           "<style>\n"
           "body { background: #03040B; color: #F4F7FF; font-family: 'Segoe UI', sans-serif; margin: 0;"
           " height: 100vh; display: flex; align-items: center; justify-content: center; }\n"
           ".box { max-width: 420px; margin: 0 auto; text-align: center; }\n"
           "h2 { background: linear-gradient(90deg, #00AEFE, #1F7BFF, #8E20FE); -webkit-background-clip: text;"
           " background-clip: text; color: transparent; font-size: 28px; letter-spacing: 0.5px; }\n"
           "</style>\n"
           "</head>\n"
           "<body>\n"
           "<div class=\"box\">\n"
           "<h2>" +
           html_escape(title) +
           "</h2>\n"
           "<p>" +
           html_escape(message) +
           "</p>\n"
           "</div>\n"
           "</body>\n"
           "</html>\n";
}

// ---------------------------------------------------------------- the attempt

// Everything one attempt holds. The server's handler keeps it alive while it
// serves, so a redirect that is being handled finishes even if its owner goes.
struct DiscordLogin::Attempt {
    DiscordLogin::SuccessCallback on_success;
    DiscordLogin::ErrorCallback on_error;
    DiscordLoginOptions options;
    // Written by start() before the browser is sent anywhere, only read afterwards.
    std::string verifier;
    std::string state;
    std::string redirect_uri;
    std::unique_ptr<platform::LoopbackServer> server;

    void fail(const std::string& message) const {
        if (on_error) on_error(message);
    }

    ServerAnswer serve(const ServerRequest& request);
    // Exchanges the code, reports the outcome and gives the page that tells it.
    ServerAnswer redeem(const std::string& code) const;
    DiscordUser exchange_code_for_user(const std::string& code) const;
};

ServerAnswer DiscordLogin::Attempt::serve(const ServerRequest& request) {
    if (request.path != "/callback") return {404, {{"Content-Type", "text/plain"}}, "Not Found"};
    if (request.method != "GET") return {405, {{"Content-Type", "text/plain"}, {"Allow", "GET"}}, "Method Not Allowed"};

    // A redirect that does not carry this attempt's state was not started by it
    // (another page or program sending a code of its choosing): turn it away and
    // keep waiting for the real one.
    if (!same_secret(platform::form_value(request.query, "state").value_or(""), state)) {
        return page("Login failed", CLOSE_TAB);
    }
    const std::string code = platform::form_value(request.query, "code").value_or("");
    const std::string error = platform::form_value(request.query, "error").value_or("");
    const std::string description = platform::form_value(request.query, "error_description").value_or("");

    ServerAnswer answer;
    if (!error.empty()) {
        fail("Discord denied the request: " + platform::trim(error + " " + description));
        answer = page("Login cancelled", CLOSE_TAB);
    } else if (code.empty()) {
        fail("Discord did not return an authorization code.");
        answer = page("Login failed", CLOSE_TAB);
    } else {
        answer = redeem(code);
    }
    // One attempt handles exactly one redirect.
    answer.last = true;
    return answer;
}

ServerAnswer DiscordLogin::Attempt::redeem(const std::string& code) const {
    DiscordUser user;
    try {
        user = exchange_code_for_user(code);
    } catch (const DiscordLoginError& e) {
        fail(e.what());
        return page("Login failed", std::string(e.what()) + " \xE2\x80\x94 you can close this tab.");
    } catch (const std::exception& e) {
        // A network failure, a time-out, an answer that is not JSON.
        fail(std::string("Unexpected error: ") + e.what());
        return page("Login failed", CLOSE_TAB);
    }
    if (on_success) on_success(user);
    return page("You're logged in!", "You can close this tab and return to Quarvel.");
}

DiscordUser DiscordLogin::Attempt::exchange_code_for_user(const std::string& code) const {
    HttpRequest token_request;
    token_request.method = "POST";
    token_request.url = options.endpoints.token_url;
    token_request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    token_request.body = platform::form_encode({{"client_id", options.client_id},
                                                {"grant_type", "authorization_code"},
                                                {"code", code},
                                                {"redirect_uri", redirect_uri},
                                                {"code_verifier", verifier}});
    token_request.timeout_seconds = REQUEST_TIMEOUT_SECONDS;
    const HttpResponse token = request_with_retry(token_request);
    require_answer(token);
    if (token.status == 429) throw DiscordLoginError(rate_limit_message(token));
    // A token counts only from a plain 200: a redirect or any other answer that
    // happens to carry one is no grant.
    if (token.status != 200) {
        throw DiscordLoginError("Discord rejected the token exchange (HTTP " + std::to_string(token.status) +
                                "): " + first_characters(token.body, ERROR_BODY_LIMIT));
    }
    const auto access_token = text_field(parse_object(token), "access_token");
    if (!access_token || access_token->empty()) throw DiscordLoginError("Discord did not return an access token.");

    HttpRequest profile_request;
    profile_request.url = options.endpoints.api_base + "/users/@me";
    profile_request.headers = {{"Authorization", "Bearer " + *access_token}};
    profile_request.timeout_seconds = REQUEST_TIMEOUT_SECONDS;
    const HttpResponse profile = request_with_retry(profile_request);
    require_answer(profile);
    if (profile.status == 429) throw DiscordLoginError(rate_limit_message(profile));
    if (profile.status >= 400) {
        throw DiscordLoginError("Could not fetch your Discord profile (HTTP " + std::to_string(profile.status) + ").");
    }
    return user_from_profile(parse_object(profile), options.endpoints.image_base);
}

// ---------------------------------------------------------------- DiscordLogin

DiscordLogin::DiscordLogin(SuccessCallback on_success, ErrorCallback on_error, DiscordLoginOptions options)
    : attempt_(std::make_shared<Attempt>()) {
    attempt_->on_success = std::move(on_success);
    attempt_->on_error = std::move(on_error);
    attempt_->options = std::move(options);
}

DiscordLogin::~DiscordLogin() {
    if (attempt_->server) attempt_->server->stop();
}

void DiscordLogin::start() {
    Attempt& attempt = *attempt_;
    const std::uint16_t port = attempt.options.callback_port;
    const auto pkce = make_pkce_pair();
    const auto state = platform::random_bytes(STATE_BYTES);
    if (!pkce || !state) {
        attempt.fail("Unexpected error: the system's secure random source failed.");
        return;
    }
    attempt.verifier = pkce->verifier;
    attempt.state = platform::base64url(*state);

    // The server holds the attempt only weakly: the attempt owns the server.
    std::string error;
    attempt.server = platform::LoopbackServer::start(
        port,
        [weak = std::weak_ptr<Attempt>(attempt_)](const ServerRequest& request) -> ServerAnswer {
            const auto alive = weak.lock();
            if (!alive) return {503, {{"Content-Type", "text/plain"}}, "Service Unavailable", true};
            return alive->serve(request);
        },
        error);
    if (!attempt.server) {
        // Asked only once the port could not be had: a refused connect takes
        // Windows about a second, which the start of every sign-in (on the UI
        // thread) should not pay. A listener answers at once.
        if (port != 0 && platform::loopback_port_answers(port)) {
            attempt.fail("Port " + std::to_string(port) +
                         " is already in use. Close any other running copy of Quarvel and try again.");
        } else {
            attempt.fail("Could not start local login server: " + error);
        }
        return;
    }
    // Read by the handler only for a redirect with the right state, which only
    // the browser opened below can bring.
    attempt.redirect_uri = discord_redirect_uri(attempt.server->port());

    const platform::Result opened =
        platform::shell_open_url(build_authorize_url(attempt.options, attempt.redirect_uri, pkce->challenge,
                                                     attempt.state));
    if (!opened.ok) {
        // A server left listening would meet every later attempt with the port message.
        attempt.server->stop();
        attempt.fail("Could not open the browser: " + opened.message);
    }
}

}  // namespace quarvel::signin
