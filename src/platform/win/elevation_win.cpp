#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <chrono>

#include "platform/native.h"
#include "platform/win/com_scope.h"
#include "platform/win/unique_handle.h"
#include "platform/win/wide.h"

namespace quarvel::platform {

namespace {

DWORD wait_milliseconds(double seconds) {
    const double ms = seconds * 1000.0;
    return ms >= static_cast<double>(INFINITE - 1) ? INFINITE - 1 : static_cast<DWORD>(ms);
}

class Win32Elevation final : public Elevation {
public:
    bool is_elevated() override { return IsUserAnAdmin() != FALSE; }

    ElevatedStart start_elevated(const std::string& file, const std::string& parameters, int show,
                                 double wait_seconds) override {
        const ComScope com;
        const std::wstring wide_file = widen(file);
        const std::wstring wide_parameters = widen(parameters);
        const bool wait = wait_seconds > 0;

        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = SEE_MASK_NOASYNC | (wait ? SEE_MASK_NOCLOSEPROCESS : 0);
        info.hwnd = nullptr;
        info.lpVerb = L"runas";
        info.lpFile = wide_file.c_str();
        info.lpParameters = wide_parameters.empty() ? nullptr : wide_parameters.c_str();
        info.lpDirectory = nullptr;
        info.nShow = show;

        ElevatedStart result;
        // A refused prompt is an answer of the shell, not an error of the call:
        // it reads as "not started" with no text of its own.
        result.started = ShellExecuteExW(&info) && reinterpret_cast<INT_PTR>(info.hInstApp) > 32;
        const UniqueHandle process(info.hProcess);
        if (result.started && process && WaitForSingleObject(process.get(), wait_milliseconds(wait_seconds)) ==
                                             WAIT_OBJECT_0) {
            DWORD code = 0;
            if (GetExitCodeProcess(process.get(), &code)) result.exit_code = static_cast<int>(code);
        }
        return result;
    }
};

}  // namespace

std::shared_ptr<Elevation> make_native_elevation() { return std::make_shared<Win32Elevation>(); }

}  // namespace quarvel::platform
