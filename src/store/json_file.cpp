#include "store/json_file.h"

#include <fstream>
#include <iterator>

#include "platform/platform.h"

namespace quarvel::store {

namespace fs = std::filesystem;

std::optional<Json> read_json_file(const fs::path& file) {
    // A folder opens as a stream here, and reading it throws instead of failing.
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    // The parser would skip a byte-order mark; the stored format has none, so a
    // file that starts with one was not written by us and counts as damaged.
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return json;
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

bool write_text(const fs::path& file, const std::string& text) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return !out.fail();
}

// A text that is not UTF-8 has no stored form (the writer raises on it): the
// save fails like any other, and the file keeps what it held.
std::optional<std::string> stored_text_if_any(const Json& json) {
    try {
        return stored_text(json);
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

}  // namespace

bool write_json_file(const fs::path& file, const Json& json) {
    const auto text = stored_text_if_any(json);
    return text && write_text(file, *text);
}

bool write_json_file_atomic(const fs::path& file, const fs::path& temp, const Json& json) {
    const auto text = stored_text_if_any(json);
    if (!text || !write_text(temp, *text)) return false;
    return platform::atomic_replace(temp, file).ok;
}

}  // namespace quarvel::store
