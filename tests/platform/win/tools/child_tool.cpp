// A console program the process tests start. It carries out its arguments in
// order; every write goes straight to the handle, unbuffered:
//   --out TEXT        TEXT (UTF-8) on standard output
//   --err TEXT        TEXT (UTF-8) on standard error
//   --oem TEXT        TEXT on standard output in the console's OEM code page
//   --pid             its own process id and a line end on standard output
//   --spawn-sleeper MS  starts a copy of itself that sleeps MS milliseconds (it
//                     shares the output pipes, as real children do) and prints its id
//   --sleep MS        sleeps
//   --write FILE TEXT writes TEXT to FILE
//   --exit CODE       ends with CODE
//   --args-to FILE    writes every further argument to FILE in UTF-8, a line each
//   --env-to FILE     writes the value of each variable named by a further
//                     argument to FILE in UTF-8, a line each
//   --rights-to FILE  writes "administrator" to FILE when its token lets it act
//                     as a member of the Administrators group, else "standard"
#include <windows.h>

#include <string>

namespace {

std::string utf8(const std::wstring& text, UINT code_page = CP_UTF8) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                        nullptr);
    return bytes;
}

void write(DWORD which, const std::string& bytes) {
    DWORD written = 0;
    WriteFile(GetStdHandle(which), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void write_file(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

DWORD spawn_sleeper(const std::wstring& milliseconds) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" --sleep " + milliseconds;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &info)) {
        return 0;
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return info.dwProcessId;
}

bool acts_as_administrator() {
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(administrators);
    BOOL member = FALSE;
    return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) &&
           CheckTokenMembership(nullptr, administrators, &member) && member;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring action = argv[i];
        const auto next = [&]() { return i + 1 < argc ? std::wstring(argv[++i]) : std::wstring(); };
        if (action == L"--out") {
            write(STD_OUTPUT_HANDLE, utf8(next()));
        } else if (action == L"--err") {
            write(STD_ERROR_HANDLE, utf8(next()));
        } else if (action == L"--oem") {
            write(STD_OUTPUT_HANDLE, utf8(next(), CP_OEMCP));
        } else if (action == L"--pid") {
            write(STD_OUTPUT_HANDLE, std::to_string(GetCurrentProcessId()) + "\n");
        } else if (action == L"--spawn-sleeper") {
            write(STD_OUTPUT_HANDLE, std::to_string(spawn_sleeper(next())) + "\n");
        } else if (action == L"--sleep") {
            Sleep(static_cast<DWORD>(std::stoul(next())));
        } else if (action == L"--write") {
            const std::wstring path = next();
            write_file(path, utf8(next()));
        } else if (action == L"--exit") {
            return std::stoi(next());
        } else if (action == L"--env-to") {
            const std::wstring path = next();
            std::string lines;
            for (++i; i < argc; ++i) {
                wchar_t value[32768] = {};
                GetEnvironmentVariableW(argv[i], value, 32768);
                lines += utf8(value) + "\n";
            }
            write_file(path, lines);
        } else if (action == L"--rights-to") {
            write_file(next(), acts_as_administrator() ? "administrator" : "standard");
        } else if (action == L"--args-to") {
            const std::wstring path = next();
            std::string lines;
            for (++i; i < argc; ++i) lines += utf8(argv[i]) + "\n";
            write_file(path, lines);
        }
    }
    return 0;
}
