/*
 * Finds out which release the update site offers, from a JSON manifest and, when that fails or
 * gives no installer address, from the download page. fetch_update_info drives this: update_urls
 * picks the addresses, read_manifest and read_page fetch and parse them, and the page fills what
 * the manifest left empty. Addresses pass is_download_url_allowed before these requests, and
 * redirects are given the same rule. The process-wide settings sit in one object under a mutex, so
 * remember_update_arguments and use_update_site must run before the calls meant to see them.
 */
#include "updates/update_info.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <mutex>

#include "app/product.h"
#include "platform/http_client.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace quarvel::updates {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr std::string_view NOTES_JOINER = "  \xC2\xB7  ";  // two spaces, a middle dot, two spaces
constexpr std::uint64_t SMALLEST_INSTALLER = 1'000'000;
constexpr std::string_view INSTALLER_LINK = "Quarvel-Setup.exe";

// ---------------------------------------------------------------- text

std::string collapse_spaces(std::string_view text) {
    std::string out;
    bool in_space = false;
    for (char c : text) {
        if (platform::is_ascii_space(c)) {
            in_space = true;
            continue;
        }
        // A run of white space is written as one blank only when another character follows it, so
        // blanks at both ends vanish: "  a \n b " becomes "a b".
        if (in_space && !out.empty()) out += ' ';
        in_space = false;
        out += c;
    }
    return out;
}

std::string strip_leading_v(std::string text) {
    // A text of nothing but "v" gives an empty version, which the callers treat as no version at
    // all.
    const auto first = text.find_first_not_of("vV");
    return first == std::string::npos ? std::string() : text.substr(first);
}

bool starts_with_ignoring_case(std::string_view text, std::size_t at, std::string_view word) {
    // The length is tested first because substr throws when the position lies beyond the end.
    return at + word.size() <= text.size() && platform::equals_ignoring_case(text.substr(at, word.size()), word);
}

// ---------------------------------------------------------------- the manifest

bool present(const json& value) {
    // Null, "" and empty containers count as absent, so the search goes on to the next key. Zero
    // and false count as present: a build of 0 is a given value.
    if (value.is_null()) return false;
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    if (value.is_array() || value.is_object()) return !value.empty();
    return true;
}

// The first present value among the keys, in their order.
const json* first_present(const json& object, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const auto found = object.find(key);
        // The pointer leads into the caller's JSON and is valid only while that object lives
        // unchanged.
        if (found != object.end() && present(*found)) return &*found;
    }
    return nullptr;
}

std::string as_text(const json& value) {
    // A version written as a bare number is still usable: 1.5 becomes the text "1.5".
    return value.is_string() ? value.get<std::string>() : value.dump();
}

std::string text_field(const json& object, std::initializer_list<const char*> keys) {
    const json* value = first_present(object, keys);
    return value ? platform::trim(as_text(*value)) : std::string();
}

std::string notes_field(const json& object) {
    const json* value =
        first_present(object, {"notes", "changelog", "changes", "message", "description", "body", "whats_new"});
    if (!value) return "";
    if (!value->is_array()) return collapse_spaces(as_text(*value));
    // Each item is made one line first, so the joiner's own double spaces stay.
    std::string notes;
    for (const auto& item : *value) {
        std::string line = collapse_spaces(as_text(item));
        if (line.empty()) continue;
        // The joiner goes in only between lines that have text: ["Fix  a", "", "New b"] becomes
        // "Fix a", the joiner, "New b".
        if (!notes.empty()) notes += NOTES_JOINER;
        notes += line;
    }
    return notes;
}

// An installer address that names no ".exe" is a page to download from by hand.
void move_non_installer_to_page(UpdateRecord& record) {
    if (record.url.empty() || names_installer(record.url)) return;
    // A page the manifest named itself wins over the moved address. Clearing the installer address
    // also makes fetch_update_info read the download page for a real one.
    if (record.page.empty()) record.page = record.url;
    record.url.clear();
}

// ---------------------------------------------------------------- the page

// A small cursor over markup, for the few forms the page's marks may take.
class Cursor {
public:
    // The cursor keeps a view, so the markup must outlive it. A failed step may already have
    // passed some white space; callers drop the cursor then instead of trying another form from
    // the same place.
    Cursor(std::string_view text, std::size_t at) : text_(text), at_(at) {}
    std::size_t at() const { return at_; }

    bool spaces(bool required) {
        const std::size_t start = at_;
        while (at_ < text_.size() && platform::is_ascii_space(text_[at_])) ++at_;
        return !required || at_ > start;
    }
    bool word(std::string_view w) {
        if (!starts_with_ignoring_case(text_, at_, w)) return false;
        at_ += w.size();
        return true;
    }
    // `= "value"` or `= 'value'`, white space allowed around "=".
    std::optional<std::string_view> assigned_value() {
        spaces(false);
        if (at_ >= text_.size() || text_[at_] != '=') return std::nullopt;
        ++at_;
        spaces(false);
        if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) return std::nullopt;
        const char quote = text_[at_++];
        // The value ends at the same kind of quote that opened it, so an apostrophe inside double
        // quotes is part of the value.
        const std::size_t end = text_.find(quote, at_);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view value = text_.substr(at_, end - at_);
        at_ = end + 1;
        return value;
    }

private:
    std::string_view text_;
    std::size_t at_;
};

// Every `<meta name=... content=...>` in exactly that form, as (lower-case name, content).
std::vector<std::pair<std::string, std::string>> meta_marks(std::string_view markup) {
    std::vector<std::pair<std::string, std::string>> marks;
    const std::string lower = platform::ascii_lower(markup);
    // Positions found in the lower-case copy are used on the original markup, which works because
    // ASCII lower-casing keeps the length. A mark that does not fit the form is skipped, and the
    // search resumes one character on.
    for (std::size_t at = lower.find("<meta"); at != std::string::npos; at = lower.find("<meta", at + 1)) {
        Cursor cursor(markup, at + 5);
        if (!cursor.spaces(true) || !cursor.word("name")) continue;
        const auto name = cursor.assigned_value();
        if (!name || !cursor.spaces(true) || !cursor.word("content")) continue;
        const auto content = cursor.assigned_value();
        if (!content) continue;
        marks.emplace_back(platform::ascii_lower(platform::trim(*name)), platform::trim(html_unescape(*content)));
    }
    return marks;
}

std::optional<std::string> meta_content(const std::vector<std::pair<std::string, std::string>>& marks,
                                        std::string_view name) {
    for (const auto& [mark, content] : marks) {
        // With a name given twice, the first mark on the page counts.
        if (mark == name) return content;
    }
    return std::nullopt;
}

std::string plain_text(std::string_view markup) {
    std::string text;
    bool in_tag = false;
    for (char c : markup) {
        if (c == '<') in_tag = true;
        if (in_tag) {
            if (c == '>') {
                in_tag = false;
                // A tag leaves a blank so that words on both sides of it stay apart:
                // "Quarvel<b>1.2</b>" reads "Quarvel 1.2".
                text += ' ';
            }
            continue;
        }
        text += c;
    }
    // References are decoded after the tags are gone; the other way round, a written-out "&lt;"
    // would open a tag and swallow the text behind it.
    return collapse_spaces(html_unescape(text));
}

// "Quarvel", white space, an optional "v" and a number with at least one dot: the number.
std::optional<std::string> heading_version(std::string_view text) {
    Cursor cursor(text, 0);
    if (!cursor.word("quarvel") || !cursor.spaces(true)) return std::nullopt;
    std::size_t at = cursor.at();
    if (at < text.size() && (text[at] == 'v' || text[at] == 'V')) ++at;
    const std::string_view number = text.substr(at);
    // A dot is accepted only right after a digit, and the last character must be a digit. "1.2.3"
    // passes with two dots; "12", "1..2", "1." and "1.2 beta" are refused.
    bool digit_before = false;
    int dots = 0;
    for (char c : number) {
        if (platform::is_ascii_digit(c)) {
            digit_before = true;
        } else if (c == '.' && digit_before) {
            ++dots;
            digit_before = false;
        } else {
            return std::nullopt;
        }
    }
    if (dots == 0 || !digit_before) return std::nullopt;
    return std::string(number);
}

std::optional<std::string> version_from_headings(std::string_view markup) {
    const std::string lower = platform::ascii_lower(markup);
    for (std::size_t at = lower.find("<h"); at != std::string::npos; at = lower.find("<h", at + 1)) {
        if (at + 3 > lower.size()) break;
        const char level = lower[at + 2];
        // The search for "<h" also stops at tags such as "<hr>" and "<html>"; a digit from 1 to 6
        // must follow, and then the end of the tag's name.
        if (level < '1' || level > '6') continue;
        if (at + 3 < lower.size() && !platform::is_ascii_space(lower[at + 3]) && lower[at + 3] != '>' &&
            lower[at + 3] != '/') {
            continue;
        }
        const std::size_t open_end = lower.find('>', at);
        // No ">" from here on means no later heading can be complete either, so the search ends. A
        // missing closing tag below rules out just this heading, as one of another level may still
        // be closed.
        if (open_end == std::string::npos) break;
        const std::string closing = std::string("</h") + level + ">";
        const std::size_t close = lower.find(closing, open_end);
        if (close == std::string::npos) continue;
        if (auto version = heading_version(plain_text(markup.substr(open_end + 1, close - open_end - 1)))) {
            return version;
        }
    }
    return std::nullopt;
}

std::optional<std::string> installer_link(std::string_view markup) {
    const std::string lower = platform::ascii_lower(markup);
    const std::string wanted = platform::ascii_lower(INSTALLER_LINK);
    for (std::size_t at = lower.find("href"); at != std::string::npos; at = lower.find("href", at + 1)) {
        // White space must come before the attribute, so the tail of a longer name such as
        // "data-href" is not taken for a link.
        if (at == 0 || !platform::is_ascii_space(lower[at - 1])) continue;
        Cursor cursor(markup, at + 4);
        const auto value = cursor.assigned_value();
        // The link is returned as the page wrote it; parse_download_page decodes its references
        // and resolves it against the page's address.
        if (value && platform::contains_ignoring_case(*value, wanted)) return std::string(*value);
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- character references

void append_utf8(std::string& out, std::uint32_t code) {
    // Zero, the surrogates and numbers beyond Unicode have no valid form here and become the
    // replacement character, so a page cannot bring broken UTF-8 into the notes this way.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        // The upper bits go into the lead byte and six bits into each following byte. The middle
        // dot 0xB7 becomes 0xC0 | 2 = 0xC2, then 0x80 | 0x37 = 0xB7.
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

struct NamedReference {
    std::string_view name;
    std::uint32_t code;
};
// The array's size is part of its type, so a new entry needs the count raised with it. Names are
// compared exactly, case included.
constexpr std::array<NamedReference, 14> NAMED_REFERENCES{{
    {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0},
    {"middot", 0xB7}, {"copy", 0xA9}, {"reg", 0xAE}, {"trade", 0x2122}, {"hellip", 0x2026},
    {"mdash", 0x2014}, {"ndash", 0x2013}, {"bull", 0x2022},
}};

std::optional<std::uint32_t> reference_code(std::string_view name) {
    if (name.size() >= 2 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        // Both "#xB7" and "#183" give 183. The digits must be used up to the last one and fit 32
        // bits; otherwise there is no code, and html_unescape leaves the text as written.
        const std::string_view digits = name.substr(hex ? 2 : 1);
        std::uint32_t code = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
        return code;
    }
    for (const auto& reference : NAMED_REFERENCES) {
        if (reference.name == name) return reference.code;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- addresses

struct SiteSetting {
    std::mutex mutex;
    std::optional<UpdateUrls> site;
    std::vector<std::string> args;
};

SiteSetting& site_setting() {
    // A function-local static is built on first use, and the language makes that safe when several
    // threads arrive at once.
    static SiteSetting setting;
    return setting;
}

// The whole host is compared, in lower case as url_host returns it, so a longer name that merely
// begins with "localhost" does not count.
bool is_local_host(const std::string& host) { return host == "localhost" || host == "127.0.0.1"; }

platform::HttpOptions update_request_options(double timeout) {
    platform::HttpOptions options;
    options.headers = {{"Cache-Control", "no-cache"}, {"User-Agent", update_user_agent()}};
    options.timeout_seconds = timeout;
    // Without this rule a permitted address could lead on by redirect to one that the first check
    // would have refused.
    options.redirects.allow = [](const std::string& next) { return is_download_url_allowed(next); };
    return options;
}

bool success(const platform::HttpResponse& response) {
    return response.received() && response.status >= 200 && response.status < 300;
}

std::optional<UpdateRecord> read_manifest(const std::string& address, std::int64_t stamp, double timeout) {
    if (!is_download_url_allowed(address)) return std::nullopt;
    const auto response = platform::http_get(with_cache_stamp(address, stamp), update_request_options(timeout));
    if (!success(response)) return std::nullopt;
    // With exceptions switched off, a body that is not JSON comes back as a discarded value and
    // counts as no manifest.
    const json data = json::parse(response.body, nullptr, false);
    if (data.is_discarded()) return std::nullopt;
    return normalize_update_manifest(data);
}

// Keeps apart a page that did not answer and one that answered without any release data;
// fetch_update_info treats the second as a working site.
struct PageReading {
    bool reachable = false;
    std::optional<UpdateRecord> record;
};

PageReading read_page(const std::string& address, std::int64_t stamp, double timeout) {
    if (address.empty() || !is_download_url_allowed(address)) return {};
    const auto response = platform::http_get(with_cache_stamp(address, stamp), update_request_options(timeout));
    if (!success(response)) return {};
    return {true, parse_download_page(response.body, address)};
}

template <class T>
void fill_gap(T& field, const T& from) {
    // Text is missing when it is empty, the optional fields when they hold nothing. A build of 0
    // is therefore kept and not replaced by the page's.
    if constexpr (std::is_same_v<T, std::string>) {
        if (field.empty()) field = from;
    } else {
        if (!field) field = from;
    }
}

std::optional<std::uint64_t> announced_length(const platform::HttpHeaders& headers) {
    for (const auto& [name, value] : headers) {
        if (!platform::equals_ignoring_case(name, "Content-Length")) continue;
        std::uint64_t length = 0;
        const std::string text = platform::trim(value);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
        // The whole value has to be a number: "123 bytes" gives nothing rather than 123. The first
        // Content-Length decides, even when it cannot be read.
        if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
        return length;
    }
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------- reading the documents

std::optional<std::int64_t> parse_build(std::string_view text) {
    const std::string trimmed = platform::trim(text);
    std::string_view digits = trimmed;
    // from_chars reads a minus sign but no plus, so a leading plus is taken off by hand. The view
    // points into the trimmed copy, which must stay alive until the parse is done.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::int64_t build = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), build);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return build;
}

std::optional<std::int64_t> parse_build(const json& value) {
    if (value.is_number_integer()) {
        // A larger unsigned number would turn negative in the conversion and look like an old
        // build.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return std::nullopt;
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Converting a number outside the type's range is undefined, not merely wrong.
        constexpr double LIMIT = 9223372036854775808.0;  // 2^63
        // Written as a negated range test so that NaN, which fails both comparisons, is refused
        // too. The upper bound is exclusive because 2^63 itself is one more than the type can
        // hold.
        if (!(number >= -LIMIT && number < LIMIT)) return std::nullopt;
        // Only whole numbers are builds: 42.0 gives 42, while 42.5 gives nothing.
        if (number != static_cast<double>(static_cast<std::int64_t>(number))) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_string()) return parse_build(std::string_view(value.get_ref<const std::string&>()));
    return std::nullopt;
}

std::optional<UpdateRecord> normalize_update_manifest(const json& data) {
    if (!data.is_object()) return std::nullopt;
    const json* object = &data;
    // The release may sit in an inner object. The first of these names that holds an object is
    // used alone; fields beside it on the outer level are then ignored.
    for (const char* inner : {"quarvel", "Quarvel", "app"}) {
        const auto found = data.find(inner);
        if (found != data.end() && found->is_object()) {
            object = &*found;
            break;
        }
    }
    UpdateRecord record;
    record.version = strip_leading_v(text_field(*object, {"version", "latest", "latest_version", "tag", "tag_name"}));
    // The first key with a value decides: a "build" that cannot be read leaves the build unset,
    // and "build_number" is not tried.
    if (const json* build = first_present(*object, {"build", "build_number"})) record.build = parse_build(*build);
    record.notes = notes_field(*object);
    record.url = text_field(*object, {"url", "download", "download_url", "installer", "file"});
    record.page = text_field(*object, {"page", "page_url", "release_url", "html_url"});
    record.sha256 = text_field(*object, {"sha256", "checksum"});
    // A manifest needs a version or a build to say which release it means; an installer address
    // alone is not enough.
    if (record.version.empty() && !record.build) return std::nullopt;
    move_non_installer_to_page(record);
    return record;
}

std::optional<UpdateRecord> parse_download_page(std::string_view markup, const std::string& base_url) {
    const auto marks = meta_marks(markup);
    UpdateRecord record;
    if (const auto build = meta_content(marks, "quarvel-build")) record.build = parse_build(std::string_view(*build));
    // An empty version mark is passed over like a missing one, and the headings are searched
    // instead.
    if (const auto version = meta_content(marks, "quarvel-version"); version && !version->empty()) {
        record.version = strip_leading_v(*version);
    } else if (const auto heading = version_from_headings(markup)) {
        record.version = *heading;
    }
    if (const auto link = installer_link(markup)) {
        record.url = platform::resolve_url(base_url, platform::trim(html_unescape(*link)));
    }
    if (const auto notes = meta_content(marks, "quarvel-notes")) record.notes = collapse_spaces(*notes);
    // Unlike a manifest, a page with nothing but an installer link still makes a record, since
    // that file's size can show that it changed.
    if (record.version.empty() && !record.build && record.url.empty()) return std::nullopt;
    record.page = base_url;
    return record;
}

std::string html_unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            const std::size_t end = text.find(';', i + 1);
            // References are short; a lone "&" stays as it is.
            if (end != std::string_view::npos && end - i <= 10) {
                if (const auto code = reference_code(text.substr(i + 1, end - i - 1))) {
                    append_utf8(out, *code);
                    // The loop's own step then passes the semicolon. Decoded text is not read
                    // again, so "&amp;lt;" becomes "&lt;" and not "<".
                    i = end;
                    continue;
                }
            }
        }
        out += text[i];
    }
    return out;
}

// ---------------------------------------------------------------- rules

bool is_update_available(const UpdateRecord& record) {
    // This program's build counts as at least 1, so a site build of 1 is never newer. Versions are
    // not compared: a record without a build is no update by this rule.
    const std::int64_t own = config::APP_BUILD > 0 ? config::APP_BUILD : 1;
    return record.build && *record.build > own;
}

std::string update_key(const UpdateRecord& record) {
    // The key is what a dismissal is remembered by, so changing its form brings dismissed banners
    // back. The most exact mark comes first: build, then a size other than 0, then the version.
    if (record.build) return "build-" + std::to_string(*record.build);
    if (record.size && *record.size != 0) return "size-" + std::to_string(*record.size);
    return "version-" + record.version;
}

std::string url_host(std::string_view url) {
    const std::string lower = platform::ascii_lower(platform::trim(url));
    std::string_view rest = lower;
    if (rest.rfind("https://", 0) == 0) {
        rest.remove_prefix(8);
    } else if (rest.rfind("http://", 0) == 0) {
        rest.remove_prefix(7);
    } else {
        return "";
    }
    // The authority is cut off before "@" is looked for, so an "@" in the path or query cannot
    // shift the host. After the scheme, "user@LocalHost:8080/x" gives "localhost".
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // An IPv6 host has colons of its own, so it is taken up to its bracket, not up to the first
    // colon.
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        return close == std::string_view::npos ? "" : std::string(authority.substr(0, close + 1));
    }
    return std::string(authority.substr(0, authority.find(':')));
}

bool is_download_url_allowed(std::string_view url) {
    const std::string address = platform::trim(url);
    // A backslash or a blank inside an address is read differently by different
    // clients (some take "\" for "/"), so the host a check saw may not be the one asked.
    for (char c : address) {
        if (c == '\\' || static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    }
    const std::string host = url_host(address);
    if (host.empty()) return false;
    // Over https the host is free; plain http passes only for this PC itself.
    if (platform::ascii_lower(address).rfind("https://", 0) == 0) return true;
    return is_local_host(host);
}

bool names_installer(std::string_view url) {
    // The query is left out of the test, so "setup.exe?v=2" still names an installer.
    std::string lower = platform::ascii_lower(url.substr(0, url.find('?')));
    return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".exe") == 0;
}

std::string with_cache_stamp(std::string_view url, std::int64_t stamp) {
    const std::size_t hash = url.find('#');
    std::string address(url.substr(0, hash));
    // The stamp goes before the fragment, which is not sent to a server: "a?b=1#c" with stamp 5
    // becomes "a?b=1&_=5#c".
    address += address.find('?') == std::string::npos ? '?' : '&';
    address += "_=" + std::to_string(stamp);
    if (hash != std::string_view::npos) address += url.substr(hash);
    return address;
}

// ---------------------------------------------------------------- where and how to ask

UpdateUrls update_urls(const std::vector<std::string>& args) {
    constexpr std::string_view OPTION = "--update-url=";
    // The first argument is the program itself. An option naming a host other than this PC is
    // passed over, so the command line cannot point updates elsewhere; an accepted one has no
    // manifest, and just the page is read.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i].rfind(OPTION, 0) != 0) continue;
        const std::string address = platform::trim(std::string_view(args[i]).substr(OPTION.size()));
        if (is_local_host(url_host(address))) return {"", address};
    }
    auto& setting = site_setting();
    std::lock_guard lock(setting.mutex);
    // A site set by use_update_site replaces both built-in addresses together, even where one of
    // its two is empty.
    if (setting.site) return *setting.site;
    return {config::update_manifest_url(), config::update_page_url()};
}

UpdateUrls update_urls() {
    std::vector<std::string> args;
    {
        // The lock must end with this block: the overload called below takes the same mutex, which
        // is not recursive, and would wait for itself.
        auto& setting = site_setting();
        std::lock_guard lock(setting.mutex);
        args = setting.args;
    }
    return update_urls(args);
}

void remember_update_arguments(std::vector<std::string> args) {
    auto& setting = site_setting();
    std::lock_guard lock(setting.mutex);
    setting.args = std::move(args);
}

void use_update_site(UpdateUrls site) {
    auto& setting = site_setting();
    std::lock_guard lock(setting.mutex);
    setting.site = std::move(site);
}

bool keep_old_copy() {
    auto& setting = site_setting();
    std::lock_guard lock(setting.mutex);
    // The search skips the program's own name. The minimum keeps the start within an empty list,
    // as before any arguments were remembered.
    return std::find(setting.args.begin() + std::min<std::size_t>(1, setting.args.size()), setting.args.end(),
                     "--keep-old-copy") != setting.args.end();
}

std::string update_user_agent() { return "Quarvel/" + std::string(config::APP_VERSION); }

std::optional<UpdateRecord> fetch_update_info(std::optional<std::string> url, double timeout) {
    const std::int64_t stamp =
        std::chrono::duration_cast<std::chrono::seconds>(platform::now().time_since_epoch()).count();
    UpdateUrls urls = update_urls();
    if (url) urls.manifest = *url;

    std::optional<UpdateRecord> manifest;
    if (!urls.manifest.empty()) manifest = read_manifest(urls.manifest, stamp, timeout);
    if (manifest) {
        // Addresses the manifest gives relative to itself.
        if (!manifest->url.empty()) manifest->url = platform::resolve_url(urls.manifest, manifest->url);
        if (!manifest->page.empty()) manifest->page = platform::resolve_url(urls.manifest, manifest->page);
    }
    PageReading page;
    // A manifest with an installer address makes the page unnecessary, so its other gaps then stay
    // open.
    if (!manifest || manifest->url.empty()) page = read_page(urls.page, stamp, timeout);

    if (!manifest && !page.record) {
        if (!page.reachable) return std::nullopt;
        // The site answered but named no release: the record holds just the page, so the check can
        // end as "current" or compare sizes instead of failing.
        page.record = UpdateRecord{.page = urls.page};
    }
    UpdateRecord record = manifest ? *manifest : *page.record;
    if (manifest && page.record) {
        // The manifest wins wherever it says something; the page adds the rest.
        fill_gap(record.version, page.record->version);
        fill_gap(record.build, page.record->build);
        fill_gap(record.notes, page.record->notes);
        fill_gap(record.url, page.record->url);
        fill_gap(record.page, page.record->page);
        fill_gap(record.sha256, page.record->sha256);
    }
    // The built-in address comes last, so it serves only when neither source named an installer.
    if (record.url.empty()) record.url = config::update_installer_url();
    return record;
}

std::optional<std::uint64_t> installer_size(const std::string& url, double timeout) {
    if (!is_download_url_allowed(url)) return std::nullopt;
    const auto options = update_request_options(timeout);
    const auto head = platform::http_head(url, options);
    if (!success(head)) return std::nullopt;
    std::uint64_t size = announced_length(head.headers).value_or(0);
    // Some servers leave the length out of a HEAD answer or give 0. A GET is tried then, and its
    // callback answers false as soon as the headers are there, because the body is not wanted.
    if (size == 0) {
        platform::BodyStream headers_only;
        headers_only.on_head = [](int, const platform::HttpHeaders&) { return false; };
        const auto get = platform::http_get_streamed(url, headers_only, options);
        if (!success(get)) return std::nullopt;
        size = announced_length(get.headers).value_or(0);
    }
    // So short an answer is more likely an error page than an installer; counted as a size, it
    // would look like a changed file.
    if (size <= SMALLEST_INSTALLER) return std::nullopt;
    return size;
}

std::string current_exe_stamp() {
    const fs::path exe = platform::own_executable();
    std::error_code error;
    const auto written = fs::last_write_time(exe, error);
    if (error) return "";
    const auto size = fs::file_size(exe, error);
    if (error) return "";
    const auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    // Write time and size together tell this copy from a replaced one: a difference in either
    // makes the recorded baseline void in installer_changed.
    return std::to_string(ns) + ":" + std::to_string(size);
}

}  // namespace quarvel::updates
