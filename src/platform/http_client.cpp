#include "platform/http_client.h"

#include <charconv>

#include "platform/system.h"
#include "platform/text.h"

namespace quarvel::platform {

namespace {

// The parts of an absolute address that resolving and comparing need.
struct UrlParts {
    std::string scheme;     // lower case, without ':'
    std::string authority;  // host and port, without "//"
    std::string path;
    std::string query;      // with its '?', or empty
};

// The scheme of an address: letters, digits, '+', '-', '.' before the first ':'
// that comes before any '/', '?' or '#'. Empty when there is none.
std::string scheme_of(std::string_view url) {
    for (std::size_t i = 0; i < url.size(); ++i) {
        const char c = url[i];
        if (c == ':') {
            if (i == 0) return "";
            return ascii_lower(url.substr(0, i));
        }
        const bool letter = is_ascii_alpha(c);
        const bool other = is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
        if (!letter && !(other && i > 0)) return "";
    }
    return "";
}

UrlParts split_url(std::string_view url) {
    UrlParts parts;
    if (auto hash = url.find('#'); hash != std::string_view::npos) url = url.substr(0, hash);
    parts.scheme = scheme_of(url);
    std::string_view rest = url.substr(parts.scheme.empty() ? 0 : parts.scheme.size() + 1);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t end = rest.find_first_of("/?");
        parts.authority = std::string(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    }
    const std::size_t question = rest.find('?');
    parts.path = std::string(rest.substr(0, question));
    if (question != std::string_view::npos) parts.query = std::string(rest.substr(question));
    return parts;
}

// Removes "." and ".." segments (RFC 3986, 5.2.4).
std::string remove_dot_segments(std::string_view path) {
    std::vector<std::string_view> segments;
    const bool absolute = !path.empty() && path.front() == '/';
    std::size_t start = absolute ? 1 : 0;
    bool trailing_slash = false;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        const bool last = end == path.size();
        if (segment == ".") {
            trailing_slash = last;
        } else if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
            trailing_slash = last;
        } else {
            segments.push_back(segment);
            trailing_slash = false;
        }
        start = end + 1;
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) result += '/';
        result += segments[i];
    }
    if (trailing_slash && !result.empty() && result.back() != '/') result += '/';
    return result;
}

std::string join(const UrlParts& parts) {
    std::string url = parts.scheme + ":";
    if (!parts.authority.empty() || parts.scheme == "http" || parts.scheme == "https") url += "//" + parts.authority;
    return url + parts.path + parts.query;
}

// scheme://host:port, to tell whether a redirect leaves the site.
std::string origin_of(const std::string& url) {
    UrlParts parts = split_url(url);
    std::string_view authority = parts.authority;
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    return parts.scheme + "://" + ascii_lower(authority);
}

bool is_redirect_status(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<std::uint64_t> content_length(const HttpHeaders& headers) {
    for (const auto& [name, value] : headers) {
        if (!equals_ignoring_case(name, "Content-Length")) continue;
        std::uint64_t length = 0;
        const char* end = value.data() + value.size();
        auto [ptr, ec] = std::from_chars(value.data(), end, length);
        if (ec == std::errc{} && ptr == end && !value.empty()) return length;
        return std::nullopt;
    }
    return std::nullopt;
}

void drop_header(HttpHeaders& headers, std::string_view name) {
    std::erase_if(headers, [&](const auto& header) { return equals_ignoring_case(header.first, name); });
}

// The request for the next hop. As browsers do, 303 (and 301/302 after a POST)
// turns into a GET without a body; credentials never travel to another site.
HttpRequest redirected(HttpRequest request, int status, const std::string& next_url) {
    const bool becomes_get = request.method != "HEAD" &&
                             (status == 303 || ((status == 301 || status == 302) && request.method == "POST"));
    if (becomes_get) {
        request.method = "GET";
        request.body.clear();
        drop_header(request.headers, "Content-Type");
        drop_header(request.headers, "Content-Length");
    }
    if (origin_of(request.url) != origin_of(next_url)) {
        drop_header(request.headers, "Authorization");
        drop_header(request.headers, "Cookie");
    }
    request.url = next_url;
    return request;
}

// Where an answer sends the caller next, when the policy lets it go there.
std::optional<std::string> next_hop(const HttpRequest& request, int status, const HttpHeaders& headers, int hops_taken,
                                    const RedirectPolicy& policy) {
    if (!is_redirect_status(status) || hops_taken >= policy.max_redirects) return std::nullopt;
    std::optional<std::string> location;
    for (const auto& [name, value] : headers) {
        if (equals_ignoring_case(name, "Location")) {
            location = value;
            break;
        }
    }
    if (!location || location->empty()) return std::nullopt;
    std::string next = resolve_url(request.url, *location);
    const std::string scheme = scheme_of(next);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    if (policy.allow && !policy.allow(next)) return std::nullopt;
    return next;
}

HttpResponse send_following(HttpRequest request, const RedirectPolicy& policy, const BodyStream* stream) {
    const auto& http = current().http;
    if (!http) {
        HttpResponse none;
        none.url = request.url;
        none.error = "No HTTP client is available.";
        return none;
    }
    for (int hops = 0;; ++hops) {
        std::optional<std::string> next;
        std::optional<std::uint64_t> total;
        std::uint64_t received = 0;
        std::string collected;
        HttpReceiver receiver;
        receiver.on_head = [&](int status, const HttpHeaders& headers) {
            next = next_hop(request, status, headers, hops, policy);
            total = content_length(headers);
            if (next) return false;  // the body of a redirect that is followed is of no use
            return !stream || !stream->on_head || stream->on_head(status, headers);
        };
        receiver.on_body = [&](std::string_view piece) {
            received += piece.size();
            if (!stream) {
                collected.append(piece);
                return true;
            }
            if (stream->on_piece && !stream->on_piece(piece)) return false;
            if (stream->on_progress) stream->on_progress(received, total);
            return true;
        };
        HttpResponse response = http->exchange(request, receiver);
        response.url = request.url;
        if (next && response.received()) {
            request = redirected(std::move(request), response.status, *next);
            continue;
        }
        if (!stream) response.body = std::move(collected);
        return response;
    }
}

HttpRequest make_request(std::string method, const std::string& url, const HttpOptions& options) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = url;
    request.headers = options.headers;
    request.timeout_seconds = options.timeout_seconds;
    return request;
}

void append_escaped(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += HEX[byte >> 4];
            out += HEX[byte & 0x0F];
        }
    }
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equals_ignoring_case(key, name)) return value;
    }
    return std::nullopt;
}

std::string http_timeout_text(double timeout_seconds) {
    return "The server did not answer within " + plain_number(timeout_seconds) +
           (timeout_seconds == 1.0 ? " second." : " seconds.");
}

HttpResponse http_send(HttpRequest request, const RedirectPolicy& redirects) {
    return send_following(std::move(request), redirects, nullptr);
}

HttpResponse http_send_streamed(HttpRequest request, const BodyStream& stream, const RedirectPolicy& redirects) {
    return send_following(std::move(request), redirects, &stream);
}

HttpResponse http_get(const std::string& url, const HttpOptions& options) {
    return http_send(make_request("GET", url, options), options.redirects);
}

HttpResponse http_head(const std::string& url, const HttpOptions& options) {
    return http_send(make_request("HEAD", url, options), options.redirects);
}

HttpResponse http_get_streamed(const std::string& url, const BodyStream& stream, const HttpOptions& options) {
    return http_send_streamed(make_request("GET", url, options), stream, options.redirects);
}

HttpResponse http_post_form(const std::string& url, const FormFields& fields, const HttpOptions& options) {
    HttpRequest request = make_request("POST", url, options);
    drop_header(request.headers, "Content-Type");
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    request.body = form_encode(fields);
    return http_send(std::move(request), options.redirects);
}

std::string form_encode(const FormFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        append_escaped(out, name);
        out += '=';
        append_escaped(out, value);
    }
    return out;
}

FormFields form_decode(std::string_view text) {
    FormFields fields;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view pair = text.substr(start, end - start);
        if (!pair.empty()) {
            const std::size_t equals = pair.find('=');
            if (equals == std::string_view::npos) {
                fields.emplace_back(unescape(pair), "");
            } else {
                fields.emplace_back(unescape(pair.substr(0, equals)), unescape(pair.substr(equals + 1)));
            }
        }
        start = end + 1;
    }
    return fields;
}

std::optional<std::string> form_value(const FormFields& fields, std::string_view name) {
    for (const auto& [key, value] : fields) {
        if (key == name) return value;
    }
    return std::nullopt;
}

std::string resolve_url(const std::string& base, const std::string& reference) {
    std::string_view ref = reference;
    if (!scheme_of(ref).empty()) {
        UrlParts parts = split_url(ref);
        parts.path = remove_dot_segments(parts.path);
        return join(parts);
    }
    UrlParts parts = split_url(base);
    if (auto hash = ref.find('#'); hash != std::string_view::npos) ref = ref.substr(0, hash);
    if (ref.substr(0, 2) == "//") return resolve_url(parts.scheme + ":" + std::string(ref), "");
    if (ref.empty()) return join(parts);
    if (ref.front() == '?') {
        parts.query = std::string(ref);
        return join(parts);
    }
    UrlParts relative = split_url(ref);
    if (ref.front() == '/') {
        parts.path = remove_dot_segments(relative.path);
    } else {
        std::string merged;
        if (!parts.authority.empty() && parts.path.empty()) {
            merged = "/" + relative.path;
        } else {
            const std::size_t slash = parts.path.rfind('/');
            merged = (slash == std::string::npos ? "" : parts.path.substr(0, slash + 1)) + relative.path;
        }
        parts.path = remove_dot_segments(merged);
    }
    parts.query = relative.query;
    return join(parts);
}

}  // namespace quarvel::platform
