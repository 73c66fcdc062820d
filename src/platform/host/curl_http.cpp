#include <chrono>
#include <cstdlib>
#include <memory>

#include <curl/curl.h>

#include "platform/http.h"
#include "platform/native.h"
#include "platform/text.h"

namespace quarvel::platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

// One exchange in progress: what the callbacks collect and decide.
struct Transfer {
    Transfer(const HttpReceiver& receiver, double timeout_seconds)
        : receiver(receiver), timeout_seconds(timeout_seconds) {}

    const HttpReceiver& receiver;
    double timeout_seconds;
    SteadyClock::time_point last_activity = SteadyClock::now();
    curl_off_t last_down = 0;
    curl_off_t last_up = 0;

    int status = 0;
    HttpHeaders headers;
    bool head_delivered = false;
    bool body_declined = false;  // on_head wanted no body: a complete answer
    bool cancelled = false;      // on_body stopped the transfer
    bool timed_out = false;

    void touch() { last_activity = SteadyClock::now(); }
};

int status_of(std::string_view status_line) {
    // "HTTP/1.1 200 OK", "HTTP/2 404"
    const std::size_t space = status_line.find(' ');
    if (space == std::string_view::npos) return 0;
    int status = 0;
    for (std::size_t i = space + 1; i < status_line.size() && is_ascii_digit(status_line[i]); ++i) {
        status = status * 10 + (status_line[i] - '0');
    }
    return status;
}

std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    transfer.touch();
    const std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        // A new answer begins (after an interim 1xx one): forget the previous headers.
        transfer.status = status_of(line);
        transfer.headers.clear();
        return length;
    }
    const std::string text = trim(line);
    if (text.empty()) {
        if (transfer.status >= 100 && transfer.status < 200) return length;  // interim answer
        transfer.head_delivered = true;
        if (transfer.receiver.on_head && !transfer.receiver.on_head(transfer.status, transfer.headers)) {
            transfer.body_declined = true;
            return 0;  // ends the transfer; the answer is complete as far as the caller cares
        }
        return length;
    }
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos) {
        transfer.headers.emplace_back(text.substr(0, colon), trim(std::string_view(text).substr(colon + 1)));
    }
    return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    transfer.touch();
    if (transfer.receiver.on_body && !transfer.receiver.on_body(std::string_view(data, length))) {
        transfer.cancelled = true;
        return 0;
    }
    return length;
}

// The time-out counts from the last sign of life, so a long download that keeps
// moving is never cut off while a server that goes quiet is.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (down != transfer.last_down || up != transfer.last_up) {
        transfer.last_down = down;
        transfer.last_up = up;
        transfer.touch();
        return 0;
    }
    const std::chrono::duration<double> quiet = SteadyClock::now() - transfer.last_activity;
    if (quiet.count() > transfer.timeout_seconds) {
        transfer.timed_out = true;
        return 1;
    }
    return 0;
}

// The local parties (the sign-in callback, simulated servers) are never reached
// through a proxy the environment may name.
std::string no_proxy_hosts() {
    std::string hosts = "localhost,127.0.0.1,::1";
    for (const char* name : {"NO_PROXY", "no_proxy"}) {
        if (const char* value = std::getenv(name); value && *value) return std::string(value) + "," + hosts;
    }
    return hosts;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

class CurlHttp final : public Http {
public:
    CurlHttp() : no_proxy_(no_proxy_hosts()) {}

    HttpResponse exchange(const HttpRequest& request, const HttpReceiver& receiver) override {
        HttpResponse response;
        std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
        if (!easy) {
            response.error = "The HTTP client could not be set up.";
            return response;
        }
        CURL* handle = easy.get();
        Transfer transfer(receiver, request.timeout_seconds);
        char error_text[CURL_ERROR_SIZE] = {};

        curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(handle, CURLOPT_NOPROXY, no_proxy_.c_str());
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout_seconds * 1000));
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header_line);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);

        if (request.method == "HEAD") {
            curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
        } else if (request.method == "POST") {
            curl_easy_setopt(handle, CURLOPT_POST, 1L);
        } else if (request.method != "GET") {
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        if (request.method == "POST" || !request.body.empty()) {
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.c_str());
        }

        // The list's head stays the same once it exists, so appending keeps it owned.
        std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Expect:"));  // no 100-continue
        for (const auto& [name, value] : request.headers) {
            // "Name;" is curl's way of sending a header with an empty value.
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            curl_slist_append(headers.get(), line.c_str());
        }
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

        const CURLcode code = curl_easy_perform(handle);
        response.status = transfer.status;
        response.headers = std::move(transfer.headers);
        if (code == CURLE_OK || (transfer.body_declined && transfer.head_delivered)) return response;

        if (transfer.timed_out || code == CURLE_OPERATION_TIMEDOUT) {
            response.timed_out = true;
            response.error = http_timeout_text(request.timeout_seconds);
        } else if (transfer.cancelled) {
            response.error = "The transfer was cancelled.";
        } else {
            response.error = error_text[0] ? trim(error_text) : curl_easy_strerror(code);
        }
        return response;
    }

private:
    std::string no_proxy_;
};

}  // namespace

std::shared_ptr<Http> make_native_http() {
    // Must run before any thread uses libcurl; the native system is made at start.
    static const CURLcode initialized = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initialized;
    return std::make_shared<CurlHttp>();
}

}  // namespace quarvel::platform
