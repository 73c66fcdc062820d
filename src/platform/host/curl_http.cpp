#include <chrono>
#include <cstdlib>
#include <memory>

#include <curl/curl.h>

#include "platform/host/loaded_library.h"
#include "platform/http.h"
#include "platform/native.h"
#include "platform/text.h"

namespace quarvel::platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

// libcurl, and the dozens of libraries it brings along (TLS, Kerberos, LDAP, SSH,
// IDN...), load with the first exchange instead of with the program: the program
// starts without them, and most runs make their first request long after the
// window is up.
struct CurlLibrary {
    CURLcode (*global_init)(long) = nullptr;
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_perform)(CURL*) = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
    curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
    void (*slist_free_all)(curl_slist*) = nullptr;
    bool ready = false;
};

CurlLibrary load_curl() {
    CurlLibrary curl;
    void* library = load_library("libcurl.so.4");
    if (library == nullptr) return curl;
    const bool found = take_function(library, "curl_global_init", curl.global_init) &&
                       take_function(library, "curl_easy_init", curl.easy_init) &&
                       take_function(library, "curl_easy_setopt", curl.easy_setopt) &&
                       take_function(library, "curl_easy_perform", curl.easy_perform) &&
                       take_function(library, "curl_easy_cleanup", curl.easy_cleanup) &&
                       take_function(library, "curl_easy_strerror", curl.easy_strerror) &&
                       take_function(library, "curl_slist_append", curl.slist_append) &&
                       take_function(library, "curl_slist_free_all", curl.slist_free_all);
    curl.ready = found && curl.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return curl;
}

// Loaded and initialised once, whichever thread asks first; the others wait for it,
// so no thread uses libcurl before its global set-up is done.
const CurlLibrary& curl() {
    static const CurlLibrary library = load_curl();
    return library;
}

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
    void operator()(CURL* easy) const { curl().easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl().slist_free_all(list); }
};

class CurlHttp final : public Http {
public:
    CurlHttp() : no_proxy_(no_proxy_hosts()) {}

    HttpResponse exchange(const HttpRequest& request, const HttpReceiver& receiver) override {
        HttpResponse response;
        const CurlLibrary& lib = curl();
        if (!lib.ready) {
            response.error = "The HTTP client could not be set up: libcurl (libcurl.so.4) could not be loaded.";
            return response;
        }
        std::unique_ptr<CURL, EasyDeleter> easy(lib.easy_init());
        if (!easy) {
            response.error = "The HTTP client could not be set up.";
            return response;
        }
        const auto set = lib.easy_setopt;
        CURL* handle = easy.get();
        Transfer transfer(receiver, request.timeout_seconds);
        char error_text[CURL_ERROR_SIZE] = {};

        set(handle, CURLOPT_URL, request.url.c_str());
        set(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        set(handle, CURLOPT_NOSIGNAL, 1L);
        set(handle, CURLOPT_FOLLOWLOCATION, 0L);
        set(handle, CURLOPT_NOPROXY, no_proxy_.c_str());
        set(handle, CURLOPT_ERRORBUFFER, error_text);
        set(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout_seconds * 1000));
        set(handle, CURLOPT_HEADERFUNCTION, on_header_line);
        set(handle, CURLOPT_HEADERDATA, &transfer);
        set(handle, CURLOPT_WRITEFUNCTION, on_body);
        set(handle, CURLOPT_WRITEDATA, &transfer);
        set(handle, CURLOPT_NOPROGRESS, 0L);
        set(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
        set(handle, CURLOPT_XFERINFODATA, &transfer);

        if (request.method == "HEAD") {
            set(handle, CURLOPT_NOBODY, 1L);
        } else if (request.method == "POST") {
            set(handle, CURLOPT_POST, 1L);
        } else if (request.method != "GET") {
            set(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        if (request.method == "POST" || !request.body.empty()) {
            set(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            set(handle, CURLOPT_POSTFIELDS, request.body.c_str());
        }

        // The list's head stays the same once it exists, so appending keeps it owned.
        std::unique_ptr<curl_slist, ListDeleter> headers(lib.slist_append(nullptr, "Expect:"));  // no 100-continue
        for (const auto& [name, value] : request.headers) {
            // "Name;" is curl's way of sending a header with an empty value.
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            lib.slist_append(headers.get(), line.c_str());
        }
        set(handle, CURLOPT_HTTPHEADER, headers.get());

        const CURLcode code = lib.easy_perform(handle);
        response.status = transfer.status;
        response.headers = std::move(transfer.headers);
        if (code == CURLE_OK || (transfer.body_declined && transfer.head_delivered)) return response;

        if (transfer.timed_out || code == CURLE_OPERATION_TIMEDOUT) {
            response.timed_out = true;
            response.error = http_timeout_text(request.timeout_seconds);
        } else if (transfer.cancelled) {
            response.error = "The transfer was cancelled.";
        } else {
            response.error = error_text[0] ? trim(error_text) : lib.easy_strerror(code);
        }
        return response;
    }

private:
    std::string no_proxy_;
};

}  // namespace

std::shared_ptr<Http> make_native_http() { return std::make_shared<CurlHttp>(); }

}  // namespace quarvel::platform
