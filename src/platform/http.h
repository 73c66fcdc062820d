#pragma once

// The HTTP transport behind the seam: WinHTTP on Windows (the system's proxy
// settings and certificate store), libcurl elsewhere. A transport performs one
// exchange and never follows a redirect; redirects, form bodies and collecting or
// streaming the body are the shared client's job (http_client.h), so every hop
// passes the caller's policy whichever transport is installed.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvel::platform {

// Header fields in the order they were sent or received; names keep their spelling.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";  // GET, POST, HEAD, ...
    std::string url;             // http:// or https://
    HttpHeaders headers;
    std::string body;            // sent as is; the caller sets its Content-Type
    // Limit for connecting and for each wait for data (not for the whole transfer,
    // so a large download may take as long as it keeps moving).
    double timeout_seconds = 30.0;
};

struct HttpResponse {
    int status = 0;           // 0: no answer arrived (see error)
    HttpHeaders headers;      // of this answer only
    std::string body;         // empty when the body was streamed to the caller
    std::string url;          // the address that gave this answer
    std::string error;        // why no (complete) answer arrived; empty otherwise
    bool timed_out = false;   // the server went quiet for longer than the time-out

    // An answer arrived in full (its status may still be an error status).
    bool received() const { return status != 0 && error.empty(); }
    // The first header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

// What a transport hands over while an answer arrives.
struct HttpReceiver {
    // Status and headers, before any of the body. Returning false ends the exchange
    // there: the answer counts as received, without its body.
    std::function<bool(int status, const HttpHeaders& headers)> on_head;
    // A piece of the body. Returning false cancels the transfer (an error).
    std::function<bool(std::string_view piece)> on_body;
};

// The error text of a time-out, the same for every transport.
std::string http_timeout_text(double timeout_seconds);

class Http {
public:
    virtual ~Http() = default;
    // One request and its answer; a 3xx answer is returned as it is. Transport
    // failures and time-outs are reported in the response, never thrown.
    virtual HttpResponse exchange(const HttpRequest& request, const HttpReceiver& receiver) = 0;
};

}  // namespace quarvel::platform
