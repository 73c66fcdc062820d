#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <winternl.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/native.h"
#include "platform/replace_patience.h"
#include "platform/win/system_error.h"
#include "platform/win/system_folders.h"
#include "platform/win/tree_removal.h"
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

// ---------------------------------------------------------------- replace

// A scanner or an indexer holding either file for a moment: waited for.
bool held_by_another(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

Result replace_when_let_go(const std::filesystem::path& from, const std::filesystem::path& to) {
    DWORD error = ERROR_SUCCESS;
    const bool moved = replace_with_patience(
        [&] {
            if (MoveFileExW(from.wstring().c_str(), to.wstring().c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                return true;
            }
            error = GetLastError();
            return false;
        },
        [&] { return held_by_another(error); });
    if (moved) return {true, ""};
    return {false, system_error_text(error)};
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
//
// The removal runs elevated over folders the user's programs can write, so it
// never goes by a path a link could be swapped into: each entry is opened
// relative to the handle of the folder it was listed in, as the entry itself
// (a link is opened, never followed), checked on that handle to be the very
// entry that was listed, and deleted through that handle.

bool is_reparse_point(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool is_directory(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

void count(bool removed, TreeRemoval& removal) {
    if (removed) {
        ++removal.removed;
    } else {
        ++removal.skipped;
    }
}

std::mutex hook_mutex;
std::function<void(const std::filesystem::path&)> listed_hook;

std::function<void(const std::filesystem::path&)> current_listed_hook() {
    std::lock_guard guard(hook_mutex);
    return listed_hook;
}

struct ListedEntry {
    std::wstring name;
    DWORD attributes = 0;
    std::int64_t id = 0;
};

// Every entry of the open folder but "." and "..", read through its handle.
std::vector<ListedEntry> list_entries(HANDLE folder) {
    std::vector<ListedEntry> entries;
    std::vector<LONGLONG> storage(64 * 1024 / sizeof(LONGLONG));  // aligned for the records
    auto* buffer = reinterpret_cast<std::byte*>(storage.data());
    const auto buffer_size = static_cast<DWORD>(storage.size() * sizeof(LONGLONG));
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder, kind, buffer, buffer_size)) {
        kind = FileIdBothDirectoryInfo;
        for (std::size_t offset = 0;;) {
            const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + offset);
            std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                entries.push_back({std::move(name), info->FileAttributes, info->FileId.QuadPart});
            }
            if (info->NextEntryOffset == 0) break;
            offset += info->NextEntryOffset;
        }
    }
    return entries;
}

// NtCreateFile's disposition and options, as its documentation gives them.
constexpr ULONG OPEN_IF_THERE = 0x00000001;         // FILE_OPEN
constexpr ULONG SYNCHRONOUS_NOT_ALERTED = 0x00000020;  // FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG THE_LINK_ITSELF = 0x00200000;       // FILE_OPEN_REPARSE_POINT
constexpr ULONG CASE_INSENSITIVE_NAME = 0x00000040;  // OBJ_CASE_INSENSITIVE

// The entry `name` of the open folder itself, for deletion and (a folder) listing.
UniqueHandle open_entry(HANDLE folder, const std::wstring& name, bool list) {
    UNICODE_STRING unicode_name{};
    unicode_name.Buffer = const_cast<wchar_t*>(name.c_str());
    unicode_name.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    unicode_name.MaximumLength = unicode_name.Length;
    OBJECT_ATTRIBUTES attributes{};
    attributes.Length = sizeof(attributes);
    attributes.RootDirectory = folder;
    attributes.ObjectName = &unicode_name;
    attributes.Attributes = CASE_INSENSITIVE_NAME;
    IO_STATUS_BLOCK status{};
    HANDLE handle = nullptr;
    const ACCESS_MASK access = DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE | (list ? FILE_LIST_DIRECTORY : 0);
    const NTSTATUS opened = NtCreateFile(&handle, access, &attributes, &status, nullptr, 0,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_IF_THERE,
                                         SYNCHRONOUS_NOT_ALERTED | THE_LINK_ITSELF, nullptr, 0);
    return UniqueHandle(opened >= 0 ? handle : nullptr);
}

// Marks the open entry for deletion; it goes when its last handle closes. A
// folder that is not empty refuses.
bool delete_on_close(HANDLE entry) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof(disposition)) != FALSE;
}

struct HandleFacts {
    DWORD attributes = 0;
    std::int64_t id = 0;
    std::uint64_t size = 0;
};

std::optional<HandleFacts> facts_of(HANDLE entry) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tag, sizeof(tag)) ||
        !GetFileInformationByHandle(entry, &info)) {
        return std::nullopt;
    }
    return HandleFacts{
        .attributes = tag.FileAttributes,
        .id = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow),
        .size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
    };
}

// Relative opens know no path length limit, so a tree can be made deeper than
// any stack would hold; folders below this depth are left in place.
constexpr int MAX_REMOVAL_DEPTH = 256;

using ListedHook = std::function<void(const std::filesystem::path&)>;

void remove_contents(HANDLE folder, const std::filesystem::path& path, int depth, TreeRemoval& removal,
                     const ListedHook& hook);

void remove_listed(HANDLE folder, const std::filesystem::path& folder_path, const ListedEntry& listed, int depth,
                   TreeRemoval& removal, const ListedHook& hook) {
    const bool listed_as_folder = is_directory(listed.attributes) && !is_reparse_point(listed.attributes);
    const UniqueHandle entry = open_entry(folder, listed.name, listed_as_folder);
    const auto facts = entry ? facts_of(entry.get()) : std::nullopt;
    if (!facts) return count(false, removal);
    // A link, opened as itself: deleting it leaves whatever it points at alone.
    if (is_reparse_point(facts->attributes)) return count(delete_on_close(entry.get()), removal);
    // Not what was listed: replaced meanwhile, or a link the system showed as its
    // target (Wine does, for a Unix symbolic link). Left as it is.
    if (facts->id != listed.id || is_reparse_point(listed.attributes) ||
        is_directory(facts->attributes) != listed_as_folder) {
        return count(false, removal);
    }
    if (listed_as_folder) {
        if (depth >= MAX_REMOVAL_DEPTH) return count(false, removal);
        remove_contents(entry.get(), folder_path / listed.name, depth + 1, removal, hook);
        return count(delete_on_close(entry.get()), removal);
    }
    const bool removed = delete_on_close(entry.get());
    if (removed) removal.freed_bytes += facts->size;
    count(removed, removal);
}

void remove_contents(HANDLE folder, const std::filesystem::path& path, int depth, TreeRemoval& removal,
                     const ListedHook& hook) {
    const std::vector<ListedEntry> entries = list_entries(folder);
    if (hook) hook(path);
    for (const ListedEntry& listed : entries) remove_listed(folder, path, listed, depth, removal, hook);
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
        return replace_when_let_go(from, to);
    }

    TreeRemoval remove_tree(const std::filesystem::path& folder, bool remove_root) override {
        TreeRemoval removal;
        const DWORD attributes = GetFileAttributesW(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !is_directory(attributes)) return removal;
        // A root that is itself a link is never entered: only the link goes.
        if (is_reparse_point(attributes)) {
            if (remove_root) count(RemoveDirectoryW(folder.c_str()) != FALSE, removal);
            return removal;
        }
        const DWORD access = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE | (remove_root ? DELETE : 0);
        const UniqueHandle root(CreateFileW(folder.c_str(), access,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                            nullptr));
        const auto facts = root ? facts_of(root.get()) : std::nullopt;
        // Made a link since the look above: not entered either.
        if (!facts || !is_directory(facts->attributes) || is_reparse_point(facts->attributes)) {
            if (remove_root) count(false, removal);
            return removal;
        }
        remove_contents(root.get(), folder, 1, removal, current_listed_hook());
        if (remove_root) count(delete_on_close(root.get()), removal);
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

void set_tree_listed_hook(std::function<void(const std::filesystem::path&)> hook) {
    std::lock_guard guard(hook_mutex);
    listed_hook = std::move(hook);
}

}  // namespace quarvel::platform
