#pragma once

// The simulated PC's sign-in provider: a server on loopback that plays Discord's
// authorization page (the user agrees at once and is sent back to the
// redirect address with a code), its token endpoint and /users/@me, under
// Discord's own paths. The PC itself plays the browser: opening a web address
// fetches it and follows its redirects, as a browser tab would.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http.h"
#include "platform/http_client.h"
#include "platform/loopback_server.h"
#include "platform/result.h"

namespace quarvel::platform::sim {

class SimPc;

// A canned answer, to play errors and rate limits.
struct SimAnswer {
    int status = 200;
    HttpHeaders headers;
    std::string body;
};

class SimDiscord {
public:
    enum class Endpoint { Token, Profile };

    // Starts the provider on a free port and makes `pc` open web addresses like a
    // browser. Nothing when no port could be had.
    static std::unique_ptr<SimDiscord> start(SimPc& pc);
    // Waits for the browser's tabs and leaves the PC's web addresses unopened again.
    ~SimDiscord();
    SimDiscord(const SimDiscord&) = delete;
    SimDiscord& operator=(const SimDiscord&) = delete;

    // "http://127.0.0.1:<port>": the API and image host of the provider.
    std::string base_url() const;

    // The account /users/@me describes.
    void set_user(nlohmann::json profile);
    // The user refuses on the authorization page: the redirect carries this error.
    void set_denial(std::string error, std::string description = "");
    // Answers given before the provider's own, first in first out.
    void queue_answer(Endpoint endpoint, SimAnswer answer);
    // Requests that reached an endpoint, canned answers included.
    int requests(Endpoint endpoint);
    // The form of the last token request.
    FormFields last_token_request();

    // The pages the browser's tabs ended on, once every tab has finished loading.
    std::vector<HttpResponse> finish_browsing();

private:
    SimDiscord() = default;
    ServerAnswer serve(const ServerRequest& request);
    ServerAnswer authorize(const ServerRequest& request);
    ServerAnswer token(const ServerRequest& request);
    ServerAnswer profile(const ServerRequest& request);
    std::optional<ServerAnswer> canned(Endpoint endpoint);
    Result open_in_browser(const std::string& url);

    struct Grant {
        std::string client_id;
        std::string redirect_uri;
        std::string challenge;
    };

    std::mutex mutex_;
    std::weak_ptr<SimPc> pc_;
    std::unique_ptr<LoopbackServer> server_;
    nlohmann::json user_;
    std::string denial_error_;
    std::string denial_description_;
    std::map<Endpoint, std::vector<SimAnswer>> queued_;
    std::map<Endpoint, int> requests_;
    FormFields last_token_request_;
    std::map<std::string, Grant> grants_;  // by code, each usable once
    std::vector<std::string> tokens_;
    std::vector<std::thread> tabs_;
    std::vector<HttpResponse> pages_;
};

}  // namespace quarvel::platform::sim
