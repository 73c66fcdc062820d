#pragma once

// A simulated PC whose web is a small table of answers, so the update logic can
// be driven through every answer a site may give, without sockets.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http.h"
#include "platform/http_client.h"
#include "platform/platform.h"
#include "platform/sim/sim_pc.h"

namespace quarvel::testing {

struct SiteAnswer {
    int status = 200;
    platform::HttpHeaders headers;
    std::string body;
    // The body stops after this many bytes (a dropped connection), 0: whole.
    std::size_t cut_after = 0;
    // Content-Length says this instead of the body's size.
    std::optional<std::uint64_t> announce;
};

// Answers by address without its query; anything else is a 404.
class FakeSite final : public platform::Http {
public:
    void answer(const std::string& url, SiteAnswer answer) {
        std::lock_guard lock(mutex_);
        answers_[url] = std::move(answer);
    }
    std::vector<platform::HttpRequest> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    int count(const std::string& url) {
        int n = 0;
        for (const auto& request : requests()) n += request.url.substr(0, request.url.find('?')) == url;
        return n;
    }

    platform::HttpResponse exchange(const platform::HttpRequest& request,
                                    const platform::HttpReceiver& receiver) override {
        SiteAnswer answer{404, {}, "not found"};
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            const auto found = answers_.find(request.url.substr(0, request.url.find('?')));
            if (found != answers_.end()) answer = found->second;
        }
        platform::HttpResponse response;
        response.status = answer.status;
        response.headers = answer.headers;
        response.headers.emplace_back("Content-Length",
                                      std::to_string(answer.announce.value_or(answer.body.size())));
        if (receiver.on_head && !receiver.on_head(response.status, response.headers)) return response;
        if (request.method == "HEAD") return response;
        const std::size_t end = answer.cut_after ? answer.cut_after : answer.body.size();
        constexpr std::size_t PIECE = 64 * 1024;
        for (std::size_t at = 0; at < end; at += PIECE) {
            const std::string_view piece = std::string_view(answer.body).substr(at, std::min(PIECE, end - at));
            if (receiver.on_body && !receiver.on_body(piece)) {
                response.error = "The transfer was cancelled.";
                return response;
            }
        }
        if (answer.cut_after) response.error = "The connection was closed before the answer ended.";
        return response;
    }

private:
    std::mutex mutex_;
    std::map<std::string, SiteAnswer> answers_;
    std::vector<platform::HttpRequest> requests_;
};

// A fresh machine (no default PC) with the fake web installed for one test.
struct SimulatedWeb {
    std::shared_ptr<platform::sim::SimPc> pc = platform::sim::SimPc::create({.default_machine = false});
    std::shared_ptr<FakeSite> site = std::make_shared<FakeSite>();
    platform::ScopedSystem guard{with_site()};

    std::shared_ptr<platform::System> with_site() {
        auto system = pc->system();
        system->http = site;
        return system;
    }
};

// A file that passes for a Windows executable: "MZ" and then `size` bytes in all.
inline std::string fake_installer(std::size_t size, char fill = 'x') {
    std::string body(size, fill);
    body[0] = 'M';
    body[1] = 'Z';
    return body;
}

}  // namespace quarvel::testing
