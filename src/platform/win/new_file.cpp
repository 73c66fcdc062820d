#include "platform/new_file.h"

#include <windows.h>

#include <algorithm>

#include "platform/win/system_error.h"

namespace quarvel::platform {

namespace {

Result refused(const std::filesystem::path& file) {
    return {false, "Could not write " + file.string() + ": " + last_error_text()};
}

}  // namespace

bool is_link(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

Result write_new_file(const std::filesystem::path& file, std::string_view text) {
    const std::filesystem::path parent = file.has_parent_path() ? file.parent_path() : ".";
    if (is_link(parent)) {
        return {false, "Could not write " + file.string() + ": its folder is a link."};
    }
    // CREATE_NEW refuses any existing name, a link included, so nothing planted
    // there is ever opened or followed.
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return refused(file);
    std::size_t written = 0;
    bool ok = true;
    while (ok && written < text.size()) {
        DWORD step = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - written, 1u << 30));
        ok = WriteFile(handle, text.data() + written, chunk, &step, nullptr) != FALSE && step > 0;
        written += step;
    }
    // Flushed before it is moved into place, so a crash right after never
    // leaves the record's name on an empty file.
    ok = ok && FlushFileBuffers(handle) != FALSE;
    const Result result = ok ? Result{true, ""} : refused(file);
    CloseHandle(handle);
    return result;
}

}  // namespace quarvel::platform
