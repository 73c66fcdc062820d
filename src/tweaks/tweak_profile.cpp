#include "tweaks/tweak_profile.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "app/product.h"
#include "platform/text.h"
#include "store/json_file.h"

namespace quarvel::tweaks {

namespace {

using store::Json;

int line_at(const std::string& text, std::size_t byte) {
    byte = std::min(byte, text.size());
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(byte), '\n'));
}

// The first place the key stands as a JSON text; the file is ours or hand-made, so
// it may be written with or without escapes: look for both spellings.
int line_of_key(const std::string& text, const std::string& key) {
    for (const std::string& spelling : {Json(key).dump(), Json(key).dump(-1, ' ', true)}) {
        if (const auto at = text.find(spelling); at != std::string::npos) return line_at(text, at);
    }
    return 0;
}

// The parser's own words without its error number and position, which the
// message gives in its own form.
std::string parser_reason(const std::string& what) {
    std::string_view words = what;
    if (words.starts_with("[")) {
        if (const auto tag_end = words.find("] "); tag_end != std::string_view::npos) words.remove_prefix(tag_end + 2);
    }
    const auto colon = words.find(": ");
    std::string reason(colon == std::string_view::npos ? words : words.substr(colon + 2));
    if (reason.empty()) return "not valid JSON";
    return reason;
}

ProfileRead failure(std::string error) {
    ProfileRead read;
    read.error = std::move(error);
    return read;
}

}  // namespace

ProfileRead parse_profile(const std::string& text, const std::string& file_name) {
    const std::string where = file_name + ": ";
    // Deeper than any profile: refused before the parser walks it.
    if (store::nests_deeper_than(text, store::MAX_JSON_DEPTH)) {
        return failure(where + "nested too deeply to be a profile.");
    }
    Json json;
    try {
        json = Json::parse(text);
    } catch (const Json::parse_error& error) {
        // byte counts from 1 and points just past where the parser gave up.
        const std::size_t byte = error.byte > 0 ? error.byte - 1 : 0;
        return failure(where + "line " + std::to_string(line_at(text, byte)) + ": " + parser_reason(error.what()));
    } catch (const Json::exception& error) {
        // A number too large for any type ends the parse with no place to name.
        return failure(where + parser_reason(error.what()));
    }
    if (!json.is_object()) return failure(where + "a profile is a JSON object with a \"tweaks\" list.");
    const auto tweaks = json.find("tweaks");
    if (tweaks == json.end() || !tweaks->is_array()) {
        return failure(where + "\"tweaks\" must be a list of tweak keys.");
    }
    ProfileRead read;
    read.ok = true;
    if (const auto version = json.find("version"); version != json.end() && version->is_string()) {
        read.profile.version = version->get<std::string>();
    }
    for (std::size_t i = 0; i < tweaks->size(); ++i) {
        const Json& key = (*tweaks)[i];
        if (!key.is_string()) {
            return failure(where + "entry " + std::to_string(i + 1) + " of \"tweaks\" is " + key.dump() +
                           ", not a tweak key in quotes.");
        }
        std::string text_key = key.get<std::string>();
        auto& keys = read.profile.keys;
        if (std::find(keys.begin(), keys.end(), text_key) != keys.end()) continue;
        read.key_lines.push_back(line_of_key(text, text_key));
        keys.push_back(std::move(text_key));
    }
    return read;
}

ProfileRead read_profile(const std::filesystem::path& file) {
    const std::string name = platform::path_utf8(file);
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) return failure(name + ": is a folder, not a profile.");
    std::ifstream in(file, std::ios::binary);
    if (!in) return failure(name + ": cannot be opened.");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return failure(name + ": cannot be read.");
    return parse_profile(text, name);
}

platform::Result write_profile(const std::filesystem::path& file, const TweakProfile& profile) {
    Json json = Json::object();
    json["program"] = std::string(config::APP_NAME);
    json["version"] = profile.version;
    json["tweaks"] = profile.keys;
    if (!store::write_json_file_atomic(file, json)) {
        return {false, platform::path_utf8(file) + ": could not be written."};
    }
    return {true, "Wrote " + std::to_string(profile.keys.size()) + " tweak(s) to " + platform::path_utf8(file) + "."};
}

}  // namespace quarvel::tweaks
