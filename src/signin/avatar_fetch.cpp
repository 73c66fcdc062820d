#include "signin/avatar_fetch.h"

#include "platform/http_client.h"
#include "platform/text.h"

namespace quarvel::signin {

bool avatar_address_allowed(const std::string& url) {
    const std::string lower = platform::ascii_lower(url);
    if (lower.starts_with("https://")) return true;
    // "http://127.0.0.1:1@elsewhere/" names elsewhere: no user part on plain http.
    const std::size_t host = lower.find("://");
    if (host == std::string::npos) return false;
    const std::string authority = lower.substr(host + 3, lower.find_first_of("/?#", host + 3) - (host + 3));
    if (authority.find('@') != std::string::npos) return false;
    for (const char* loopback : {"http://127.0.0.1:", "http://127.0.0.1/", "http://[::1]:", "http://[::1]/",
                                 "http://localhost:", "http://localhost/"}) {
        if (lower.starts_with(loopback)) return true;
    }
    return false;
}

std::optional<std::string> fetch_avatar_bytes(const std::string& url, double timeout_seconds) {
    if (!avatar_address_allowed(url)) return std::nullopt;
    platform::HttpRequest request;
    request.url = url;
    request.timeout_seconds = timeout_seconds;
    const platform::RedirectPolicy redirects{.max_redirects = AVATAR_REDIRECT_LIMIT, .allow = avatar_address_allowed};
    std::string body;
    bool too_large = false;
    const platform::BodyStream stream{.on_piece = [&](std::string_view piece) {
        if (body.size() + piece.size() > AVATAR_BODY_LIMIT) {
            too_large = true;
            return false;
        }
        body.append(piece);
        return true;
    }};
    const platform::HttpResponse answer = platform::http_send_streamed(request, stream, redirects);
    if (too_large || !answer.received() || answer.status != 200) return std::nullopt;
    return body;
}

}  // namespace quarvel::signin
