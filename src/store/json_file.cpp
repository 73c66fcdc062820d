#include "store/json_file.h"

#include <fstream>
#include <iterator>

#include "platform/platform.h"

namespace quarvel::store {

namespace fs = std::filesystem;

std::optional<Json> read_json_file(const fs::path& file) {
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

}  // namespace

bool write_json_file(const fs::path& file, const Json& json) { return write_text(file, stored_text(json)); }

bool write_json_file_atomic(const fs::path& file, const fs::path& temp, const Json& json) {
    if (!write_text(temp, stored_text(json))) return false;
    return platform::atomic_replace(temp, file).ok;
}

}  // namespace quarvel::store
