#include <windows.h>
#include <shellapi.h>

#include "platform/native.h"
#include "platform/win/child_process.h"
#include "platform/win/com_scope.h"
#include "platform/win/system_error.h"
#include "platform/win/system_folders.h"
#include "platform/win/wide.h"

namespace quarvel::platform {

namespace {

// The shell's default action ("open") on a file, folder or address. The extended
// call is used for its error code: the plain one answers only a small number.
Result shell_open(const std::wstring& target, const std::string& shown_as) {
    const ComScope com;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = target.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info) && reinterpret_cast<INT_PTR>(info.hInstApp) > 32) return {true, ""};
    return {false, "Could not open " + shown_as + ": " + last_error_text()};
}

class Win32Shell final : public Shell {
public:
    Result open_url(const std::string& url) override { return shell_open(widen(url), url); }

    Result open_path(const std::filesystem::path& path) override {
        return shell_open(path.wstring(), narrow(path.wstring()));
    }

    Result show_in_folder(const std::filesystem::path& path) override {
        std::error_code unresolved;
        std::filesystem::path absolute = std::filesystem::absolute(path, unresolved);
        if (unresolved) absolute = path;
        const std::wstring target = absolute.wstring();
        // Explorer reads its own command line: the path goes in quotes after the
        // switch, and a Windows path can never hold a quote itself.
        if (target.find(L'"') != std::wstring::npos) return {false, "Not a valid path: " + narrow(target)};
        const std::wstring explorer = (windows_directory() / L"explorer.exe").wstring();
        return start_child({explorer, L"\"" + explorer + L"\" /select,\"" + target + L"\"", "explorer.exe"});
    }

    Result empty_recycle_bin() override {
        const ComScope com;
        // Every drive's bin, with no confirmation and no progress window. An empty bin
        // answers with an error code, so the code tells nothing worth reporting.
        SHEmptyRecycleBinW(nullptr, nullptr, SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI);
        return {true, ""};
    }
};

}  // namespace

std::shared_ptr<Shell> make_native_shell() { return std::make_shared<Win32Shell>(); }

}  // namespace quarvel::platform
