#pragma once

// What the Win32 tests share: the helper program beside the test executable, a
// throw-away folder, and the real system installed for the free functions.

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native.h"
#include "platform/platform.h"
#include "platform/win/wide.h"

namespace quarvel::platform::testing {

inline std::filesystem::path test_executable() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// The UTF-8 path of tests/platform/win/tools/child_tool.cpp's program.
inline std::string child_tool() { return narrow((test_executable().parent_path() / L"child_tool.exe").wstring()); }

inline std::string utf8(const std::filesystem::path& path) { return narrow(path.wstring()); }

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The real files with whatever a test changes: a subclass overrides only the
// calls it moves elsewhere (a folder, the program's own path).
class FilesOver : public Files {
public:
    explicit FilesOver(std::shared_ptr<Files> real) : real_(std::move(real)) {}
    std::filesystem::path known_folder(KnownFolder folder) override { return real_->known_folder(folder); }
    std::filesystem::path own_executable() override { return real_->own_executable(); }
    Result atomic_replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
        return real_->atomic_replace(from, to);
    }
    TreeRemoval remove_tree(const std::filesystem::path& folder, bool remove_root) override {
        return real_->remove_tree(folder, remove_root);
    }
    std::optional<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder) override {
        return real_->list_folder(folder);
    }
    HeldFile hold_file(const std::filesystem::path& file) override { return real_->hold_file(file); }
    std::string_view line_end() override { return real_->line_end(); }

protected:
    std::shared_ptr<Files> real_;
};

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        // Wine gives out the same process ids run after run, so a killed run may
        // have left a folder of this name behind, links and all: use only a
        // folder made here and now.
        static unsigned serial = 0;
        const std::filesystem::path temp = std::filesystem::temp_directory_path();
        do {
            path_ = temp / (L"quarvel-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++serial));
        } while (!CreateDirectoryW(path_.c_str(), nullptr) && GetLastError() == ERROR_ALREADY_EXISTS);
    }
    // The library's remove_all follows folder links on Windows; the program's
    // own removal never does, so a link in the folder cannot lead it elsewhere.
    ~TempFolder() { make_native_files()->remove_tree(path_, true); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::wstring& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Whether the process with this id has ended (or never was).
inline bool process_gone(DWORD pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process) return true;
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

}  // namespace quarvel::platform::testing
