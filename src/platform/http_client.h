#pragma once

// The HTTP client every module calls: requests through the installed System's
// transport, with redirects checked hop by hop, form bodies, and bodies collected
// whole or streamed with progress.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http.h"

namespace quarvel::platform {

// Which redirects are followed. Every hop is asked about before it is taken; a
// hop that is refused, or one past max_redirects, leaves its 3xx as the answer.
struct RedirectPolicy {
    int max_redirects = 10;  // 0: never follow
    // The absolute address of the next hop; false refuses it. Unset: allow.
    std::function<bool(const std::string& next_url)> allow;
};

struct HttpOptions {
    HttpHeaders headers;
    double timeout_seconds = 30.0;  // for connecting and for each wait for data
    RedirectPolicy redirects;
};

// The body of a streamed answer, piece by piece, and how far it has come.
struct BodyStream {
    // Status and headers of the final answer, before its body. False ends the
    // exchange there: the answer counts as received, without its body.
    std::function<bool(int status, const HttpHeaders& headers)> on_head;
    // False cancels the transfer.
    std::function<bool(std::string_view piece)> on_piece;
    // Bytes received so far and the announced Content-Length, when there is one.
    std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)> on_progress;
};

// The general form: sends the request, follows redirects by the policy and
// collects the final answer's body.
HttpResponse http_send(HttpRequest request, const RedirectPolicy& redirects = {});
// As http_send, handing the final answer's body to `stream` instead (the
// response's body stays empty). Bodies of redirects that are followed are dropped.
HttpResponse http_send_streamed(HttpRequest request, const BodyStream& stream, const RedirectPolicy& redirects = {});

HttpResponse http_get(const std::string& url, const HttpOptions& options = {});
HttpResponse http_head(const std::string& url, const HttpOptions& options = {});
HttpResponse http_get_streamed(const std::string& url, const BodyStream& stream, const HttpOptions& options = {});

using FormFields = std::vector<std::pair<std::string, std::string>>;
// POST with an application/x-www-form-urlencoded body of the fields, in order.
HttpResponse http_post_form(const std::string& url, const FormFields& fields, const HttpOptions& options = {});

// application/x-www-form-urlencoded: "a=1&b=x+y", reserved bytes as %XX.
std::string form_encode(const FormFields& fields);
// The reverse, for query strings and form bodies; '+' is a space. Malformed
// escapes are kept as they are.
FormFields form_decode(std::string_view text);
// The value of the first field of that name, or nothing.
std::optional<std::string> form_value(const FormFields& fields, std::string_view name);

// The absolute address `reference` names when it is found on the page `base`
// (a Location header, a link).
std::string resolve_url(const std::string& base, const std::string& reference);

}  // namespace quarvel::platform
