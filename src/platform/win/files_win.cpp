#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/native.h"
#include "platform/win/system_error.h"
#include "platform/win/system_folders.h"
#include "platform/win/unique_handle.h"

namespace quarvel::platform {

namespace {

// A handle that shares reading only: while it is open, Windows refuses every open
// for writing and every rename or deletion, and still lets the file be read and run.
class HandleHold final : public FileHold {
public:
    explicit HandleHold(UniqueHandle handle) : handle_(std::move(handle)) {}

private:
    UniqueHandle handle_;
};

std::filesystem::path shell_folder(const KNOWNFOLDERID& id) {
    wchar_t* path = nullptr;
    std::filesystem::path folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path) folder = path;
    CoTaskMemFree(path);
    return folder;
}

std::filesystem::path temp_folder() {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0 || length >= buffer.size()) return {};
    buffer.resize(length);
    // The answer ends in a backslash; the other folders do not.
    while (buffer.size() > 3 && buffer.back() == L'\\') buffer.pop_back();
    return buffer;
}

// ---------------------------------------------------------------- removal

bool is_reparse_point(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool is_directory(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

void count(bool removed, TreeRemoval& removal) {
    if (removed) {
        ++removal.removed;
    } else {
        ++removal.skipped;
    }
}

// A junction or directory link is a directory entry of its own: RemoveDirectoryW
// takes the link away and leaves its target alone; DeleteFileW does the same for
// a file link.
bool remove_entry(const std::wstring& path, DWORD attributes) {
    return is_directory(attributes) ? RemoveDirectoryW(path.c_str()) != FALSE : DeleteFileW(path.c_str()) != FALSE;
}

void remove_contents(const std::wstring& folder, TreeRemoval& removal) {
    WIN32_FIND_DATAW entry{};
    HANDLE search = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        const DWORD attributes = entry.dwFileAttributes;
        if (is_directory(attributes) && !is_reparse_point(attributes)) {
            remove_contents(path, removal);
            count(RemoveDirectoryW(path.c_str()) != FALSE, removal);
        } else {
            const bool removed = remove_entry(path, attributes);
            if (removed && !is_reparse_point(attributes)) {
                removal.freed_bytes += (static_cast<std::uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
            }
            count(removed, removal);
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

std::filesystem::path module_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);  // cut short: try a larger buffer
    }
}

class Win32Files final : public Files {
public:
    std::filesystem::path known_folder(KnownFolder folder) override {
        switch (folder) {
            case KnownFolder::Home: return shell_folder(FOLDERID_Profile);
            case KnownFolder::Temp: return temp_folder();
            case KnownFolder::Downloads: return shell_folder(FOLDERID_Downloads);
            case KnownFolder::Desktop: return shell_folder(FOLDERID_Desktop);
            case KnownFolder::System32: return system_directory();
            case KnownFolder::ProgramData: return shell_folder(FOLDERID_ProgramData);
            case KnownFolder::ProgramFiles: return shell_folder(FOLDERID_ProgramFiles);
        }
        return {};
    }

    std::filesystem::path own_executable() override { return module_path(); }

    Result atomic_replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (MoveFileExW(from.wstring().c_str(), to.wstring().c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return {true, ""};
        }
        return {false, last_error_text()};
    }

    TreeRemoval remove_tree(const std::filesystem::path& folder, bool remove_root) override {
        TreeRemoval removal;
        const std::wstring root = folder.wstring();
        const DWORD attributes = GetFileAttributesW(root.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !is_directory(attributes)) return removal;
        // A root that is itself a link is never entered either.
        if (!is_reparse_point(attributes)) remove_contents(root, removal);
        if (remove_root) count(remove_entry(root, attributes), removal);
        return removal;
    }

    HeldFile hold_file(const std::filesystem::path& file) override {
        UniqueHandle handle(CreateFileW(file.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!handle) return {nullptr, last_error_text()};
        return {std::make_unique<HandleHold>(std::move(handle)), ""};
    }

    std::string_view line_end() override { return "\r\n"; }

    std::optional<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder) override {
        WIN32_FIND_DATAW entry{};
        const std::wstring root = folder.wstring();
        HANDLE search = FindFirstFileExW((root + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (search == INVALID_HANDLE_VALUE) return std::nullopt;
        std::vector<FolderEntry> entries;
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            const DWORD attributes = entry.dwFileAttributes;
            FolderEntry listed{folder / name, EntryKind::File, 0};
            if (is_reparse_point(attributes)) {
                listed.kind = EntryKind::Link;
            } else if (is_directory(attributes)) {
                listed.kind = EntryKind::Directory;
            } else {
                listed.size = (static_cast<std::uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
            }
            entries.push_back(std::move(listed));
        } while (FindNextFileW(search, &entry));
        FindClose(search);
        return entries;
    }
};

}  // namespace

std::shared_ptr<Files> make_native_files() { return std::make_shared<Win32Files>(); }

}  // namespace quarvel::platform
