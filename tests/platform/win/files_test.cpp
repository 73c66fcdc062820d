#include <windows.h>
#include <winioctl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "platform/native.h"
#include "platform/platform.h"
#include "win_test_support.h"

namespace quarvel::platform {
namespace {

using ::testing::EndsWith;
using testing::read_file;
using testing::utf8;
using testing::TempFolder;
using testing::write_file;

class Win32FilesTest : public ::testing::Test {
protected:
    ScopedSystem guard_{make_native_system()};
    Files& files_ = *current().files;
};

// The mount-point layout of a reparse buffer, which the SDK keeps in a driver header.
struct MountPointBuffer {
    DWORD tag;
    WORD data_length;
    WORD reserved;
    WORD substitute_offset;
    WORD substitute_length;
    WORD print_offset;
    WORD print_length;
    wchar_t paths[1];
};

// Makes `link` a junction to `target`, as mklink /J does.
bool make_mount_point(const std::filesystem::path& link, const std::filesystem::path& target) {
    if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
    HANDLE handle = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const std::wstring substitute = L"\\??\\" + std::filesystem::absolute(target).wstring();
    const std::wstring print = std::filesystem::absolute(target).wstring();
    const std::size_t path_bytes = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
    std::vector<char> storage(offsetof(MountPointBuffer, paths) + path_bytes);
    auto* buffer = reinterpret_cast<MountPointBuffer*>(storage.data());
    buffer->tag = IO_REPARSE_TAG_MOUNT_POINT;
    buffer->data_length = static_cast<WORD>(8 + path_bytes);
    buffer->substitute_offset = 0;
    buffer->substitute_length = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    buffer->print_offset = static_cast<WORD>((substitute.size() + 1) * sizeof(wchar_t));
    buffer->print_length = static_cast<WORD>(print.size() * sizeof(wchar_t));
    std::memcpy(buffer->paths, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(buffer->paths + substitute.size() + 1, print.c_str(), (print.size() + 1) * sizeof(wchar_t));
    DWORD returned = 0;
    const bool made = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, storage.data(),
                                      static_cast<DWORD>(storage.size()), nullptr, 0, &returned, nullptr);
    CloseHandle(handle);
    if (!made) RemoveDirectoryW(link.c_str());
    return made;
}

// Wine cannot make reparse points, but it shows a Unix symbolic link to a folder
// as a directory reparse point, which is the case under test: the host's ln makes one.
bool make_wine_folder_link(const std::filesystem::path& link, const std::filesystem::path& target) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto unix_name = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unix_name) return false;
    const auto unix_path = [&](const std::filesystem::path& path) {
        char* name = unix_name(std::filesystem::absolute(path).c_str());
        std::string text = name ? name : "";
        HeapFree(GetProcessHeap(), 0, name);
        return text;
    };
    const std::string link_parent = unix_path(link.parent_path());
    const std::string target_path = unix_path(target);
    if (link_parent.empty() || target_path.empty()) return false;
    // Wine hands a Unix program its arguments split by the Windows rules.
    std::wstring line =
        widen("ln -s \"" + target_path + "\" \"" + link_parent + "/" + narrow(link.filename().wstring()) + "\"");
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(L"Z:\\bin\\ln", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        return false;
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    // A Unix program's handle cannot be waited for: watch for its work instead.
    for (int i = 0; i < 250 && GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(20);
    const DWORD attributes = GetFileAttributesW(link.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool make_folder_link(const std::filesystem::path& link, const std::filesystem::path& target) {
    return make_mount_point(link, target) || make_wine_folder_link(link, target);
}

TEST_F(Win32FilesTest, AtomicReplacePutsTheNewFileInTheOldOnesPlace) {
    TempFolder folder;
    write_file(folder / L"applied.json", "old");
    write_file(folder / L"applied.json.tmp", "new");
    EXPECT_EQ(files_.atomic_replace(folder / L"applied.json.tmp", folder / L"applied.json"), (Result{true, ""}));
    EXPECT_EQ(read_file(folder / L"applied.json"), "new");
    EXPECT_FALSE(std::filesystem::exists(folder / L"applied.json.tmp"));

    write_file(folder / L"first.tmp", "first");
    EXPECT_TRUE(files_.atomic_replace(folder / L"first.tmp", folder / L"first.json").ok) << "no file to replace yet";
    EXPECT_EQ(read_file(folder / L"first.json"), "first");

    const Result missing = files_.atomic_replace(folder / L"missing.tmp", folder / L"applied.json");
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.message.empty());
    EXPECT_EQ(read_file(folder / L"applied.json"), "new");
}

// A listing reads each entry as it is: a junction is a link, whatever it points to.
TEST_F(Win32FilesTest, ListingCallsAJunctionALinkAndSizesFilesWithoutOpeningThem) {
    TempFolder folder;
    const auto tree = folder / L"tree";
    std::filesystem::create_directories(tree / L"sub");
    std::filesystem::create_directories(folder / L"outside");
    write_file(tree / L"a.txt", "12345");
    ASSERT_TRUE(make_folder_link(tree / L"link", folder / L"outside")) << "could not make a junction";

    const auto entries = files_.list_folder(tree);
    ASSERT_TRUE(entries);
    std::map<std::wstring, FolderEntry> by_name;
    for (const FolderEntry& entry : *entries) by_name[entry.path.filename().wstring()] = entry;
    ASSERT_EQ(by_name.size(), 3u);
    EXPECT_EQ(by_name[L"a.txt"].kind, EntryKind::File);
    EXPECT_EQ(by_name[L"a.txt"].size, 5u);
    EXPECT_EQ(by_name[L"sub"].kind, EntryKind::Directory);
    EXPECT_EQ(by_name[L"link"].kind, EntryKind::Link);
    EXPECT_FALSE(files_.list_folder(folder / L"missing"));
}

// A junction inside the tree is never entered: the folder it points to, outside
// the tree, keeps every file. Windows removes the link itself; Wine cannot remove
// a folder link at all and counts it as skipped.
TEST_F(Win32FilesTest, RemoveTreeNeverFollowsAJunction) {
    TempFolder folder;
    const auto tree = folder / L"tree";
    const auto outside = folder / L"outside";
    std::filesystem::create_directories(tree / L"sub");
    std::filesystem::create_directories(outside);
    write_file(tree / L"a.txt", "12345");
    write_file(tree / L"sub" / L"b.txt", "1234567");
    write_file(outside / L"keep.txt", "precious");
    ASSERT_TRUE(make_folder_link(tree / L"link", outside)) << "could not make a junction";
    ASSERT_EQ(read_file(tree / L"link" / L"keep.txt"), "precious");

    const TreeRemoval removal = files_.remove_tree(tree, false);
    EXPECT_EQ(read_file(outside / L"keep.txt"), "precious");
    EXPECT_EQ(removal.freed_bytes, 12u);  // a.txt and sub\b.txt, nothing behind the link
    EXPECT_GE(removal.removed, 3u);       // a.txt, sub\b.txt, sub (and the link on Windows)
    EXPECT_EQ(removal.removed + removal.skipped, 4u);
    EXPECT_FALSE(std::filesystem::exists(tree / L"a.txt"));
    EXPECT_FALSE(std::filesystem::exists(tree / L"sub"));
    EXPECT_TRUE(std::filesystem::exists(tree));

    files_.remove_tree(tree, true);
    EXPECT_EQ(read_file(outside / L"keep.txt"), "precious");
}

TEST_F(Win32FilesTest, RemoveTreeCountsWhatItCannotRemove) {
    TempFolder folder;
    std::filesystem::create_directories(folder / L"tree");
    write_file(folder / L"tree" / L"open.txt", "busy");
    write_file(folder / L"tree" / L"free.txt", "ok");
    HANDLE open = CreateFileW((folder / L"tree" / L"open.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    const TreeRemoval removal = files_.remove_tree(folder / L"tree", true);
    CloseHandle(open);
    EXPECT_EQ(removal.removed, 1u);
    EXPECT_EQ(removal.skipped, 2u);  // the file in use and so its folder
    EXPECT_EQ(removal.freed_bytes, 2u);
    EXPECT_TRUE(std::filesystem::exists(folder / L"tree" / L"open.txt"));
}

TEST_F(Win32FilesTest, KnownFoldersAreAbsoluteAndExist) {
    for (KnownFolder which : {KnownFolder::Home, KnownFolder::Temp, KnownFolder::Desktop, KnownFolder::System32,
                              KnownFolder::ProgramData, KnownFolder::ProgramFiles}) {
        const auto path = files_.known_folder(which);
        EXPECT_TRUE(path.is_absolute()) << static_cast<int>(which) << " " << path;
        EXPECT_TRUE(std::filesystem::is_directory(path)) << static_cast<int>(which) << " " << path;
    }
    EXPECT_TRUE(files_.known_folder(KnownFolder::Downloads).is_absolute());
    EXPECT_TRUE(std::filesystem::exists(files_.known_folder(KnownFolder::System32) / L"cmd.exe"));
    EXPECT_EQ(home_dir(), files_.known_folder(KnownFolder::Home));
}

TEST_F(Win32FilesTest, OwnExecutableAndLineEnd) {
    EXPECT_THAT(testing::utf8(own_executable()), EndsWith("test_platform_win.exe"));
    EXPECT_EQ(line_end(), "\r\n");
    EXPECT_TRUE(is_windows());
}

}  // namespace
}  // namespace quarvel::platform
