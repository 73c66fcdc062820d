#include "store/json_file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "platform/crypto.h"
#include "platform/new_file.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace quarvel::store {

namespace fs = std::filesystem;

// Counts brackets outside strings; stops counting once past the limit.
bool nests_deeper_than(const std::string& text, int limit) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

std::optional<Json> parse_json_text(const std::string& text) {
    // The parser would skip a byte-order mark; the stored format has none, so a
    // file that starts with one was not written by us and counts as damaged.
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    if (nests_deeper_than(text, MAX_JSON_DEPTH)) return std::nullopt;
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return json;
}

std::optional<Json> read_json_file(const fs::path& file) {
    sweep_stale_temporaries(file);
    // A folder opens as a stream on some systems and then fails the read.
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return parse_json_text(text);
}

void set_aside_if_damaged(const fs::path& file, bool (*usable)(const Json&)) {
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(file, error))) return;
    const auto stored = read_json_file(file);
    if (stored && usable(*stored)) return;
    fs::path aside = file;
    aside += ".corrupt";
    platform::atomic_replace(file, aside);
}

std::string stored_text(const Json& json) {
    const std::string text = json.dump(2, ' ', true);
    const std::string_view eol = platform::line_end();
    if (eol == "\n") return text;
    // Raw line feeds only separate lines: inside strings they are escaped.
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') {
            result.append(eol);
        } else {
            result.push_back(c);
        }
    }
    return result;
}

namespace {

// A text that is not UTF-8 has no stored form (the writer raises on it): the
// save fails like any other, and the file keeps what it held.
std::optional<std::string> stored_text_if_any(const Json& json) {
    try {
        return stored_text(json);
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

constexpr std::size_t TEMPORARY_TAG_BYTES = 8;
constexpr std::string_view UNTAGGED = "x";  // no random bytes to be had

// A name no other writer, in this process or another, is using: a random tag
// and a counter, "<name>.<tag>.<counter>.tmp". Whoever planted a file or link
// there first only makes this write fail.
fs::path temporary_beside(const fs::path& file) {
    static std::atomic<unsigned> counter{0};
    const auto tag = platform::random_bytes(TEMPORARY_TAG_BYTES);
    std::string name = file.filename().string() + "." + (tag ? platform::to_hex(*tag) : std::string(UNTAGGED)) +
                       "." + std::to_string(++counter) + ".tmp";
    return file.parent_path() / name;
}

std::mutex stopped_lock;
std::vector<fs::path> stopped_folders;

// Whether `path` is `folder` or lies inside it, comparing whole names.
bool lies_in(const fs::path& path, const fs::path& folder) {
    const fs::path inner = path.lexically_normal();
    const fs::path outer = folder.lexically_normal();
    auto at = inner.begin();
    for (auto part = outer.begin(); part != outer.end(); ++part, ++at) {
        if (part->empty()) continue;  // the empty last part of a name ending in a separator
        if (at == inner.end() || *at != *part) return false;
    }
    return true;
}

bool all_of(std::string_view text, bool (*accept)(char)) {
    return !text.empty() && std::all_of(text.begin(), text.end(), accept);
}

// Whether `name` is one temporary_beside gives for the file named `of`.
bool is_temporary_of(const std::string& name, const std::string& of) {
    const std::string prefix = of + ".";
    constexpr std::string_view suffix = ".tmp";
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) {
        return false;
    }
    const std::string_view middle = std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const auto dot = middle.find('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view tag = middle.substr(0, dot);
    const std::string_view serial = middle.substr(dot + 1);
    const bool tag_ok = tag == UNTAGGED ||
                        (tag.size() == 2 * TEMPORARY_TAG_BYTES &&
                         all_of(tag, [](char c) { return platform::is_ascii_digit(c) || (c >= 'a' && c <= 'f'); }));
    return tag_ok && all_of(serial, platform::is_ascii_digit);
}

}  // namespace

void stop_writing_under(const fs::path& folder) {
    std::lock_guard guard(stopped_lock);
    stopped_folders.push_back(folder);
}

bool writing_stopped_under(const fs::path& path) {
    std::lock_guard guard(stopped_lock);
    for (const fs::path& folder : stopped_folders) {
        if (lies_in(path, folder)) return true;
    }
    return false;
}

void sweep_stale_temporaries(const fs::path& file) {
    if (writing_stopped_under(file)) return;  // the folder is gone with the program
    const std::string own = file.filename().string();
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return;
    const auto now = fs::file_time_type::clock::now();
    for (const fs::directory_entry& entry : entries) {
        if (!is_temporary_of(entry.path().filename().string(), own)) continue;
        // A link is nobody's temporary file, whatever its name.
        if (!entry.is_regular_file(error) || entry.is_symlink(error)) continue;
        const auto written = entry.last_write_time(error);
        if (error || now - written < STALE_TEMPORARY_AGE) continue;
        fs::remove(entry.path(), error);
    }
}

bool write_json_file_atomic(const fs::path& file, const Json& json) {
    if (writing_stopped_under(file)) return false;
    const auto text = stored_text_if_any(json);
    if (!text) return false;
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    sweep_stale_temporaries(file);
    const fs::path temp = temporary_beside(file);
    if (!platform::write_new_file(temp, *text).ok) {
        fs::remove(temp, error);
        return false;
    }
    // A reader that has the file open this very moment (ours or another program's)
    // is waited for by the replace itself.
    if (platform::atomic_replace(temp, file).ok) return true;
    fs::remove(temp, error);
    return false;
}

}  // namespace quarvel::store
