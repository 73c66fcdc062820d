#include "updates/installer_download.h"

#include <fstream>

#include "platform/crypto.h"
#include "platform/http_client.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace quarvel::updates {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t WRITE_PIECE = 262'144;  // 256 KiB
constexpr std::size_t REASON_LIMIT = 120;

std::string cut(std::string text, std::size_t limit) {
    if (text.size() > limit) text.resize(limit);
    return text;
}

bool is_identity(const std::optional<std::string>& encoding) {
    if (!encoding) return true;
    const std::string value = platform::ascii_lower(platform::trim(*encoding));
    return value.empty() || value == "identity";
}

std::optional<std::uint64_t> announced_size(const platform::HttpHeaders& headers) {
    for (const auto& [name, value] : headers) {
        if (!platform::equals_ignoring_case(name, "Content-Length")) continue;
        const std::string text = platform::trim(value);
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19) break;
        return std::stoull(text);
    }
    return std::nullopt;
}

void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// One GET of the installer into `part`; the reason it failed, or none.
struct Attempt {
    std::optional<std::string> failure;
    bool cancelled = false;
    std::string digest;
};

Attempt fetch_once(const UpdateRecord& record, const fs::path& part,
                   const std::function<void(int percent)>& progress, std::stop_token stop) {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) return {"the download could not be saved to " + platform::path_utf8(part.parent_path()) + "."};
    auto digest = platform::sha256_stream();
    if (!digest) return {"no SHA-256 digest is available."};

    std::uint64_t received = 0;
    std::uint64_t expected = 0;  // 0: unknown
    std::uint64_t announced = 0;
    int shown_percent = -1;
    std::string pending;  // written to disk in pieces of WRITE_PIECE
    char first_bytes[2] = {0, 0};
    bool write_failed = false;

    auto write_pending = [&] {
        out.write(pending.data(), static_cast<std::streamsize>(pending.size()));
        pending.clear();
        if (!out) write_failed = true;
        return !write_failed;
    };

    platform::BodyStream stream;
    stream.on_head = [&](int, const platform::HttpHeaders& headers) {
        announced = announced_size(headers).value_or(0);
        std::optional<std::string> encoding;
        for (const auto& [name, value] : headers) {
            if (platform::equals_ignoring_case(name, "Content-Encoding")) encoding = value;
        }
        // A compressed answer's length is not the file's.
        expected = is_identity(encoding) ? announced : 0;
        return !stop.stop_requested();
    };
    stream.on_piece = [&](std::string_view piece) {
        if (stop.stop_requested()) return false;
        for (std::size_t i = 0; i < piece.size() && received + i < 2; ++i) first_bytes[received + i] = piece[i];
        received += piece.size();
        digest->update(piece);
        pending.append(piece);
        if (pending.size() >= WRITE_PIECE && !write_pending()) return false;
        if (announced > 0 && progress) {
            const int percent = static_cast<int>(std::min<std::uint64_t>(100, received * 100 / announced));
            if (percent != shown_percent) {
                shown_percent = percent;
                progress(percent);
            }
        }
        return true;
    };

    platform::HttpOptions options;
    options.headers = {{"Accept-Encoding", "identity"}, {"User-Agent", update_user_agent()}};
    options.timeout_seconds = DOWNLOAD_TIMEOUT_SECONDS;
    // Every hop of a redirect must be an address an installer may come from.
    options.redirects.allow = [](const std::string& next) { return is_download_url_allowed(next); };
    const auto response = platform::http_get_streamed(record.url, stream, options);

    if (stop.stop_requested()) return {"the download was cancelled.", true};
    if (write_failed) return {"the download could not be written to disk."};
    if (!response.received()) {
        std::string text = cut(platform::trim(response.error), REASON_LIMIT);
        return {text.empty() ? "the download failed." : text};
    }
    if (response.status < 200 || response.status >= 300) {
        return {"the server answered with status " + std::to_string(response.status) + "."};
    }
    if (!pending.empty() && !write_pending()) return {"the download could not be written to disk."};
    out.close();
    if (!out) return {"the download could not be written to disk."};

    if (expected > 0 && received != expected) {
        return {"the download was incomplete (" + megabytes(received) + " of " + megabytes(expected) + ")."};
    }
    if (received < SMALLEST_VALID_INSTALLER || first_bytes[0] != 'M' || first_bytes[1] != 'Z') {
        return {"what was downloaded isn't a valid installer."};
    }
    const std::string hex = platform::to_hex(digest->finish());
    const std::string wanted = platform::ascii_lower(platform::trim(record.sha256));
    if (!wanted.empty() && hex != wanted) return {"the file didn't match its checksum."};
    return {std::nullopt, false, hex};
}

}  // namespace

bool can_download(const UpdateRecord& record) {
    return is_download_url_allowed(record.url) && names_installer(platform::trim(record.url));
}

bool can_self_update(const UpdateRecord& record) { return can_download(record) && platform::is_windows(); }

std::string temp_installer_name(const UpdateRecord& record) {
    std::string key;
    for (char c : update_key(record)) {
        if (platform::is_ascii_alnum(c) || c == '.' || c == '_' || c == '-') key += c;
    }
    return std::string(TEMP_NAME_PREFIX) + key + ".exe";
}

fs::path unique_path(const fs::path& folder, std::string_view name) {
    const fs::path plain = folder / platform::utf8_path(name);
    std::error_code error;
    if (!fs::exists(fs::symlink_status(plain, error))) return plain;
    const fs::path as_path = platform::utf8_path(name);
    const std::string stem = platform::path_utf8(as_path.stem());
    const std::string suffix = platform::path_utf8(as_path.extension());
    for (int n = 1;; ++n) {
        const fs::path candidate = folder / platform::utf8_path(stem + " (" + std::to_string(n) + ")" + suffix);
        if (!fs::exists(fs::symlink_status(candidate, error))) return candidate;
    }
}

fs::path downloads_folder() {
    const fs::path downloads = platform::known_folder(platform::KnownFolder::Downloads);
    std::error_code error;
    if (!downloads.empty() && fs::is_directory(downloads, error)) return downloads;
    return platform::home_dir();
}

std::string megabytes(std::uint64_t bytes) {
    return platform::fixed_decimals(static_cast<double>(bytes) / 1024.0 / 1024.0, 1) + " MB";
}

Download download_installer(const UpdateRecord& record, const std::function<void(int percent)>& progress,
                            std::optional<fs::path> folder, std::stop_token stop) {
    const fs::path target = folder ? unique_path(*folder, DOWNLOAD_NAME)
                                   : platform::known_folder(platform::KnownFolder::Temp) / temp_installer_name(record);
    fs::path part = target;
    part += platform::utf8_path(PARTIAL_SUFFIX);

    Download download;
    if (!can_download(record)) {
        download.reason = "the release names no installer that may be downloaded.";
        return download;
    }
    for (int attempt = 0; attempt < DOWNLOAD_ATTEMPTS; ++attempt) {
        Attempt fetched;
        try {
            fetched = fetch_once(record, part, progress, stop);
        } catch (const std::exception& error) {
            const std::string text = cut(error.what(), REASON_LIMIT);
            fetched.failure = text.empty() ? "the download failed." : text;
        }
        if (fetched.cancelled) {
            remove_quietly(part);
            download.reason = *fetched.failure;
            download.cancelled = true;
            return download;
        }
        if (fetched.failure) {
            download.reason = *fetched.failure;
            continue;
        }
        if (const auto replaced = platform::atomic_replace(part, target); !replaced.ok) {
            download.reason = cut(replaced.message.empty() ? "the download failed." : replaced.message, REASON_LIMIT);
            continue;
        }
        download.path = target;
        download.reason.clear();
        download.checksum_matched = !platform::trim(record.sha256).empty();
        return download;
    }
    remove_quietly(part);
    return download;
}

int cleanup_old_installers(std::chrono::seconds max_age) {
    const fs::path temp = platform::known_folder(platform::KnownFolder::Temp);
    const auto entries = platform::list_folder(temp);
    if (!entries) return 0;
    const auto now = platform::now();
    int deleted = 0;
    for (const auto& entry : *entries) {
        if (entry.kind != platform::EntryKind::File) continue;
        const std::string name = platform::path_utf8(entry.path.filename());
        if (name.rfind(TEMP_NAME_PREFIX, 0) != 0 || name.size() < TEMP_NAME_PREFIX.size() + 4 ||
            !platform::equals_ignoring_case(std::string_view(name).substr(name.size() - 4), ".exe")) {
            continue;
        }
        std::error_code error;
        const auto written = fs::last_write_time(entry.path, error);
        if (error) continue;
        const auto age = now - std::chrono::file_clock::to_sys(written);
        if (age <= max_age) continue;
        if (fs::remove(entry.path, error) && !error) ++deleted;
    }
    return deleted;
}

}  // namespace quarvel::updates
