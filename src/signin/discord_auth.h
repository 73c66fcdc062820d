#pragma once

// Sign-in with a Discord account: the OAuth2 authorization-code flow with PKCE
// (S256) for a public client. The browser is sent to Discord's authorization
// page and comes back to a small server on 127.0.0.1, which exchanges the code
// for a token, fetches the profile and hands the user record to the caller.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/http.h"
#include "signin/discord_config.h"

namespace quarvel::signin {

// The signed-in user. Kept in memory only; the token it was fetched with is not kept.
struct DiscordUser {
    std::string id;           // Discord's user id, a decimal text
    std::string username;
    std::string global_name;  // the display name, or the user name when there is none
    std::optional<std::string> avatar_url;  // size 128; none without an avatar

    friend bool operator==(const DiscordUser&, const DiscordUser&) = default;
};

// A failure of the flow with its message for the user.
class DiscordLoginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the flow reaches Discord. The simulated provider of --simulate serves
// the same paths on loopback.
struct DiscordEndpoints {
    std::string authorize_url;  // the page opened in the browser
    std::string token_url;
    std::string api_base;       // base of REST requests
    std::string image_base;     // the avatar host

    // The endpoints as a host with Discord's paths serves them.
    static DiscordEndpoints on_hosts(const std::string& api_host, const std::string& image_host);
};

// Discord's own endpoints unless use_discord_endpoints replaced them.
DiscordEndpoints discord_endpoints();
// Called once at start, before any sign-in, by the simulated PC's set-up.
void use_discord_endpoints(DiscordEndpoints endpoints);

struct DiscordLoginOptions {
    std::string client_id = discord_client_id();
    std::uint16_t callback_port = DISCORD_CALLBACK_PORT;  // 0: any free port
    std::string scopes = DISCORD_SCOPES;
    DiscordEndpoints endpoints = discord_endpoints();
};

// One sign-in attempt. on_success is called once with the user record;
// on_error with a message for the user on every failure. Failures inside start()
// are reported on the caller's thread, everything after the browser returns on
// the local server's thread: the caller hands results to its UI thread itself.
class DiscordLogin {
public:
    using SuccessCallback = std::function<void(const DiscordUser&)>;
    using ErrorCallback = std::function<void(const std::string&)>;

    DiscordLogin(SuccessCallback on_success, ErrorCallback on_error, DiscordLoginOptions options = {});
    // Stops the local server; an exchange under way is waited for.
    ~DiscordLogin();
    DiscordLogin(const DiscordLogin&) = delete;
    DiscordLogin& operator=(const DiscordLogin&) = delete;

    // Probes the port, makes the PKCE pair, starts the local server and opens the
    // browser at the authorization page. Returns quickly.
    void start();

    struct Attempt;

private:
    std::shared_ptr<Attempt> attempt_;
};

// ---------------------------------------------------------------- parts of the flow

// Made afresh for every attempt: a verifier of 64 secure random bytes and its
// S256 challenge, both base64url without padding (86 and 43 characters).
struct PkcePair {
    std::string verifier;
    std::string challenge;
};
std::optional<PkcePair> make_pkce_pair();

// The authorization page's address with its query keys in Discord's order, plus
// the attempt's `state`, which the redirect must bring back.
std::string build_authorize_url(const DiscordLoginOptions& options, const std::string& redirect_uri,
                                const std::string& challenge, const std::string& state);

// Sends the request and waits out Discord's rate limiting: up to `tries` sends,
// sleeping (through the platform clock) as long as each 429 answer asks plus
// 0.3 s, while the waits add up to no more than max_wait. The last answer. A
// redirect is not followed: it is the answer.
platform::HttpResponse request_with_retry(const platform::HttpRequest& request, double max_wait = 25.0,
                                          int tries = 4);
// The wait a 429 answer asks for: its JSON body's retry_after, else its
// Retry-After header, else 5 seconds.
double retry_after_seconds(const platform::HttpResponse& response);
std::string rate_limit_message(const platform::HttpResponse& response);

// The page the browser is shown; title and message are escaped.
std::string html(const std::string& title, const std::string& message);

}  // namespace quarvel::signin
