#include "platform/sim/sim_discord.h"

#include "platform/crypto.h"
#include "platform/sim/sim_pc.h"

namespace quarvel::platform::sim {

namespace {

using nlohmann::json;

const char* const AUTHORIZE_PATH = "/api/oauth2/authorize";
const char* const TOKEN_PATH = "/api/oauth2/token";
const char* const PROFILE_PATH = "/api/v10/users/@me";

json default_user() {
    return {{"id", "412876305591451648"},
            {"username", "frostbyte"},
            {"global_name", "FrostByte"},
            {"avatar", "7c3f9a21d4b8e6f0a5c2e9b1d7f40a63"},
            {"discriminator", "0"}};
}

ServerAnswer json_answer(int status, const json& body) {
    return {status, {{"Content-Type", "application/json"}}, body.dump()};
}

ServerAnswer text_answer(int status, const std::string& text) {
    return {status, {{"Content-Type", "text/plain"}}, text};
}

json invalid_grant(const std::string& description) {
    return {{"error", "invalid_grant"}, {"error_description", description}};
}

std::string random_text(std::size_t bytes) {
    const auto random = random_bytes(bytes);
    return random ? base64url(*random) : std::string();
}

}  // namespace

std::unique_ptr<SimDiscord> SimDiscord::start(SimPc& pc) {
    std::unique_ptr<SimDiscord> discord(new SimDiscord());
    discord->pc_ = pc.weak_from_this();
    discord->user_ = default_user();
    std::string error;
    SimDiscord* self = discord.get();
    discord->server_ = LoopbackServer::start(0, [self](const ServerRequest& request) { return self->serve(request); },
                                             error);
    if (!discord->server_) return nullptr;
    pc.set_url_opener([self](const std::string& url) { return self->open_in_browser(url); });
    return discord;
}

SimDiscord::~SimDiscord() {
    if (const auto pc = pc_.lock()) pc->set_url_opener({});
    finish_browsing();
    if (server_) server_->stop();  // none when start found no port
}

std::string SimDiscord::base_url() const { return server_->base_url(); }

void SimDiscord::set_user(json profile) {
    std::lock_guard lock(mutex_);
    user_ = std::move(profile);
}

void SimDiscord::set_denial(std::string error, std::string description) {
    std::lock_guard lock(mutex_);
    denial_error_ = std::move(error);
    denial_description_ = std::move(description);
}

void SimDiscord::queue_answer(Endpoint endpoint, SimAnswer answer) {
    std::lock_guard lock(mutex_);
    queued_[endpoint].push_back(std::move(answer));
}

int SimDiscord::requests(Endpoint endpoint) {
    std::lock_guard lock(mutex_);
    return requests_[endpoint];
}

FormFields SimDiscord::last_token_request() {
    std::lock_guard lock(mutex_);
    return last_token_request_;
}

std::vector<HttpResponse> SimDiscord::finish_browsing() {
    std::vector<std::thread> tabs;
    {
        std::lock_guard lock(mutex_);
        tabs.swap(tabs_);
    }
    // A tab may be waiting on this provider: join without holding the lock.
    for (auto& tab : tabs) tab.join();
    std::lock_guard lock(mutex_);
    return pages_;
}

Result SimDiscord::open_in_browser(const std::string& url) {
    std::lock_guard lock(mutex_);
    // A browser opens the tab and returns at once; the page loads on its own.
    tabs_.emplace_back([this, url] {
        HttpResponse page = http_get(url);
        std::lock_guard tab_lock(mutex_);
        pages_.push_back(std::move(page));
    });
    return {true, ""};
}

ServerAnswer SimDiscord::serve(const ServerRequest& request) {
    if (request.path == AUTHORIZE_PATH && request.method == "GET") return authorize(request);
    if (request.path == TOKEN_PATH && request.method == "POST") return token(request);
    if (request.path == PROFILE_PATH && request.method == "GET") return profile(request);
    return json_answer(404, {{"message", "404: Not Found"}, {"code", 0}});
}

std::optional<ServerAnswer> SimDiscord::canned(Endpoint endpoint) {
    ++requests_[endpoint];
    auto& queue = queued_[endpoint];
    if (queue.empty()) return std::nullopt;
    SimAnswer answer = std::move(queue.front());
    queue.erase(queue.begin());
    answer.headers.emplace_back("Content-Type", "application/json");
    return ServerAnswer{answer.status, std::move(answer.headers), std::move(answer.body)};
}

ServerAnswer SimDiscord::authorize(const ServerRequest& request) {
    const auto value = [&](const char* name) { return form_value(request.query, name).value_or(""); };
    const std::string redirect_uri = value("redirect_uri");
    if (value("client_id").empty()) return text_answer(400, "Invalid OAuth2 client_id");
    if (!redirect_uri.starts_with("http://localhost:")) return text_answer(400, "Invalid OAuth2 redirect_uri");
    if (value("response_type") != "code") return text_answer(400, "Invalid OAuth2 response_type");
    if (value("code_challenge").empty() || value("code_challenge_method") != "S256") {
        return text_answer(400, "Invalid OAuth2 code_challenge");
    }

    std::lock_guard lock(mutex_);
    FormFields back;
    if (!denial_error_.empty()) {
        back.emplace_back("error", denial_error_);
        if (!denial_description_.empty()) back.emplace_back("error_description", denial_description_);
    } else {
        const std::string code = random_text(24);
        grants_[code] = {value("client_id"), redirect_uri, value("code_challenge")};
        back.emplace_back("code", code);
    }
    if (const auto state = form_value(request.query, "state")) back.emplace_back("state", *state);
    const std::string location =
        redirect_uri + (redirect_uri.find('?') == std::string::npos ? "?" : "&") + form_encode(back);
    return {302, {{"Location", location}, {"Content-Type", "text/plain"}}, "Redirecting"};
}

ServerAnswer SimDiscord::token(const ServerRequest& request) {
    std::lock_guard lock(mutex_);
    if (auto answer = canned(Endpoint::Token)) return *answer;
    const FormFields form = form_decode(request.body);
    last_token_request_ = form;
    const auto value = [&](const char* name) { return form_value(form, name).value_or(""); };
    if (!request.header("Content-Type").value_or("").starts_with("application/x-www-form-urlencoded")) {
        return json_answer(400, {{"error", "invalid_request"}});
    }
    if (value("grant_type") != "authorization_code") return json_answer(400, {{"error", "unsupported_grant_type"}});

    const auto found = grants_.find(value("code"));
    if (found == grants_.end()) return json_answer(400, invalid_grant("Invalid \"code\" in request."));
    const Grant grant = found->second;
    grants_.erase(found);  // a code is good for one exchange
    if (value("client_id") != grant.client_id) return json_answer(401, {{"error", "invalid_client"}});
    if (value("redirect_uri") != grant.redirect_uri) {
        return json_answer(400, invalid_grant("Invalid \"redirect_uri\" in request."));
    }
    if (base64url(sha256(value("code_verifier"))) != grant.challenge) {
        return json_answer(400, invalid_grant("Invalid \"code_verifier\"."));
    }
    const std::string access_token = random_text(24);
    tokens_.push_back(access_token);
    return json_answer(200, {{"token_type", "Bearer"},
                             {"access_token", access_token},
                             {"expires_in", 604800},
                             {"refresh_token", random_text(24)},
                             {"scope", "identify"}});
}

ServerAnswer SimDiscord::profile(const ServerRequest& request) {
    std::lock_guard lock(mutex_);
    if (auto answer = canned(Endpoint::Profile)) return *answer;
    const std::string authorization = request.header("Authorization").value_or("");
    for (const auto& token : tokens_) {
        if (authorization == "Bearer " + token) return json_answer(200, user_);
    }
    return json_answer(401, {{"message", "401: Unauthorized"}, {"code", 0}});
}

}  // namespace quarvel::platform::sim
