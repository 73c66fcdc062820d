#include <windows.h>
#include <shellapi.h>

#include <cstdlib>

#include "platform/process_environment.h"
#include "platform/win/wide.h"

namespace quarvel::platform {

std::vector<std::string> process_arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) args.push_back(narrow(wide[i]));
    LocalFree(wide);
    return args;
}

void set_environment_variable(const std::string& name, const std::string& value) {
    const std::wstring wide_name = widen(name);
    const std::wstring wide_value = widen(value);
    SetEnvironmentVariableW(wide_name.c_str(), wide_value.c_str());
    // The C runtime keeps its own copy, which getenv reads.
    _wputenv_s(wide_name.c_str(), wide_value.c_str());
}

}  // namespace quarvel::platform
