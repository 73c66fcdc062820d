#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/http.h"
#include "platform/native.h"
#include "platform/text.h"
#include "platform/win/system_library.h"
#include "platform/win/wide.h"

namespace quarvel::platform {

namespace {

// WinHTTP's functions, from winhttp.dll in System32 (see system_library.h).
struct WinHttpFunctions {
    decltype(&::WinHttpOpen) WinHttpOpen = nullptr;
    decltype(&::WinHttpCloseHandle) WinHttpCloseHandle = nullptr;
    decltype(&::WinHttpConnect) WinHttpConnect = nullptr;
    decltype(&::WinHttpCrackUrl) WinHttpCrackUrl = nullptr;
    decltype(&::WinHttpOpenRequest) WinHttpOpenRequest = nullptr;
    decltype(&::WinHttpQueryDataAvailable) WinHttpQueryDataAvailable = nullptr;
    decltype(&::WinHttpQueryHeaders) WinHttpQueryHeaders = nullptr;
    decltype(&::WinHttpReadData) WinHttpReadData = nullptr;
    decltype(&::WinHttpReceiveResponse) WinHttpReceiveResponse = nullptr;
    decltype(&::WinHttpSendRequest) WinHttpSendRequest = nullptr;
    decltype(&::WinHttpSetOption) WinHttpSetOption = nullptr;
    decltype(&::WinHttpSetTimeouts) WinHttpSetTimeouts = nullptr;

    bool ready = false;  // every function found
};

const WinHttpFunctions& winhttp() {
    static const WinHttpFunctions functions = [] {
        const HMODULE library = system_library(L"winhttp.dll");
        WinHttpFunctions loaded;
        loaded.ready = load_function(library, loaded.WinHttpOpen, "WinHttpOpen") &&
                       load_function(library, loaded.WinHttpCloseHandle, "WinHttpCloseHandle") &&
                       load_function(library, loaded.WinHttpConnect, "WinHttpConnect") &&
                       load_function(library, loaded.WinHttpCrackUrl, "WinHttpCrackUrl") &&
                       load_function(library, loaded.WinHttpOpenRequest, "WinHttpOpenRequest") &&
                       load_function(library, loaded.WinHttpQueryDataAvailable, "WinHttpQueryDataAvailable") &&
                       load_function(library, loaded.WinHttpQueryHeaders, "WinHttpQueryHeaders") &&
                       load_function(library, loaded.WinHttpReadData, "WinHttpReadData") &&
                       load_function(library, loaded.WinHttpReceiveResponse, "WinHttpReceiveResponse") &&
                       load_function(library, loaded.WinHttpSendRequest, "WinHttpSendRequest") &&
                       load_function(library, loaded.WinHttpSetOption, "WinHttpSetOption") &&
                       load_function(library, loaded.WinHttpSetTimeouts, "WinHttpSetTimeouts");
        return loaded;
    }();
    return functions;
}

// WinHTTP's own errors have their texts in winhttp.dll, not in the system table.
std::string error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                        FORMAT_MESSAGE_FROM_HMODULE;
    const DWORD length = FormatMessageW(flags, GetModuleHandleW(L"winhttp.dll"), code, 0,
                                        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length ? trim(narrow(std::wstring_view(buffer, length))) : "";
    LocalFree(buffer);
    if (text.empty()) text = "The request failed (WinHTTP error " + std::to_string(code) + ").";
    return text;
}

// WSAETIMEDOUT: Wine's WinHTTP passes the socket's own time-out through.
constexpr DWORD SOCKET_TIMED_OUT = 10060;

struct InternetHandle {
    HINTERNET handle = nullptr;
    explicit InternetHandle(HINTERNET h) : handle(h) {}
    ~InternetHandle() {
        if (handle) winhttp().WinHttpCloseHandle(handle);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    explicit operator bool() const { return handle != nullptr; }
};

// "HTTP/1.1 200 OK\r\nName: value\r\n..." without the status line.
HttpHeaders parse_raw_headers(const std::string& raw) {
    HttpHeaders headers;
    std::size_t start = raw.find('\n');
    while (start != std::string::npos && start + 1 < raw.size()) {
        const std::size_t end = raw.find('\n', start + 1);
        const std::string line = trim(std::string_view(raw).substr(start + 1, end - start - 1));
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            headers.emplace_back(line.substr(0, colon), trim(std::string_view(line).substr(colon + 1)));
        }
        start = end;
    }
    return headers;
}

class WinHttp final : public Http {
public:
    // The system's proxy settings (automatic detection where Windows offers it);
    // certificates are checked against the system's store.
    WinHttp()
        : session_(open_session(WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY)) {
        if (!session_) session_.handle = open_session(WINHTTP_ACCESS_TYPE_DEFAULT_PROXY);
    }

    HttpResponse exchange(const HttpRequest& request, const HttpReceiver& receiver) override {
        HttpResponse response;
        if (!winhttp().ready) {
            response.error = "WinHTTP could not be loaded from System32.";
            return response;
        }
        if (!session_) {
            response.error = error_text(GetLastError());
            return response;
        }
        const std::wstring url = widen(request.url);
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof parts;
        parts.dwSchemeLength = static_cast<DWORD>(-1);
        parts.dwHostNameLength = static_cast<DWORD>(-1);
        parts.dwUrlPathLength = static_cast<DWORD>(-1);
        parts.dwExtraInfoLength = static_cast<DWORD>(-1);
        if (!winhttp().WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
            response.error = "Not a web address: " + request.url;
            return response;
        }
        const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
        path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        if (path.empty()) path = L"/";
        const auto fragment = path.find(L'#');
        if (fragment != std::wstring::npos) path.erase(fragment);

        InternetHandle connection(winhttp().WinHttpConnect(session_.handle, host.c_str(), parts.nPort, 0));
        if (!connection) return failed(response, request);
        const DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
        const std::wstring method = widen(request.method);
        InternetHandle handle(winhttp().WinHttpOpenRequest(connection.handle, method.c_str(), path.c_str(), nullptr,
                                                 WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, secure));
        if (!handle) return failed(response, request);

        // The shared client follows redirects itself, hop by hop; no cookies are kept
        // between requests (as with the other transport).
        DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
        winhttp().WinHttpSetOption(handle.handle, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
        const int limit = static_cast<int>(std::clamp(request.timeout_seconds * 1000.0, 1.0, 2147483647.0));
        winhttp().WinHttpSetTimeouts(handle.handle, limit, limit, limit, limit);
        // The wait for the answer's headers has a limit of its own (90 s unless set).
        DWORD header_limit = static_cast<DWORD>(limit);
        winhttp().WinHttpSetOption(handle.handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &header_limit,
                                   sizeof header_limit);

        std::wstring headers;
        for (const auto& [name, value] : request.headers) headers += widen(name + ": " + value + "\r\n");
        const DWORD body_size = static_cast<DWORD>(request.body.size());
        LPVOID body = body_size ? const_cast<char*>(request.body.data()) : WINHTTP_NO_REQUEST_DATA;
        const wchar_t* extra_headers = headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str();
        if (!winhttp().WinHttpSendRequest(handle.handle, extra_headers, static_cast<DWORD>(headers.size()), body,
                                          body_size, body_size, 0) ||
            !winhttp().WinHttpReceiveResponse(handle.handle, nullptr)) {
            return failed(response, request);
        }

        DWORD status = 0;
        DWORD size = sizeof status;
        winhttp().WinHttpQueryHeaders(handle.handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
        response.status = static_cast<int>(status);
        response.headers = parse_raw_headers(raw_headers(handle.handle));
        if (receiver.on_head && !receiver.on_head(response.status, response.headers)) return response;
        if (request.method == "HEAD") return response;

        std::vector<char> buffer;
        for (;;) {
            DWORD available = 0;
            if (!winhttp().WinHttpQueryDataAvailable(handle.handle, &available)) return failed(response, request);
            if (available == 0) return response;
            buffer.resize(std::max<DWORD>(available, 64 * 1024));
            DWORD read = 0;
            if (!winhttp().WinHttpReadData(handle.handle, buffer.data(), static_cast<DWORD>(buffer.size()), &read)) {
                return failed(response, request);
            }
            if (read == 0) return response;
            if (receiver.on_body && !receiver.on_body(std::string_view(buffer.data(), read))) {
                response.error = "The transfer was cancelled.";
                return response;
            }
        }
    }

private:
    static HINTERNET open_session(DWORD access) {
        if (!winhttp().ready) return nullptr;
        return winhttp().WinHttpOpen(L"Quarvel", access, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    }

    static std::string raw_headers(HINTERNET handle) {
        DWORD size = 0;
        winhttp().WinHttpQueryHeaders(handle, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr,
                                      &size, WINHTTP_NO_HEADER_INDEX);
        if (size == 0) return {};
        std::wstring raw(size / sizeof(wchar_t), L'\0');
        if (!winhttp().WinHttpQueryHeaders(handle, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                                           raw.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
            return {};
        }
        raw.resize(size / sizeof(wchar_t));
        return narrow(raw);
    }

    static HttpResponse& failed(HttpResponse& response, const HttpRequest& request) {
        const DWORD code = GetLastError();
        if (code == ERROR_WINHTTP_TIMEOUT || code == SOCKET_TIMED_OUT) {
            response.timed_out = true;
            response.error = http_timeout_text(request.timeout_seconds);
        } else {
            response.error = error_text(code);
        }
        return response;
    }

    InternetHandle session_;
};

}  // namespace

std::shared_ptr<Http> make_native_http() { return std::make_shared<WinHttp>(); }

}  // namespace quarvel::platform
