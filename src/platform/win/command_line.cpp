#include "platform/win/command_line.h"

#include "platform/text.h"

namespace quarvel::platform {

namespace {

bool needs_quotes(std::string_view argument) {
    return argument.empty() || argument.find_first_of(" \t\n\v\"") != std::string_view::npos;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && equals_ignoring_case(text.substr(text.size() - suffix.size()), suffix);
}

std::string join(std::string_view folder, std::string_view tail) {
    std::string path(folder);
    if (!path.empty() && path.back() != '\\') path.push_back('\\');
    return path.append(tail);
}

}  // namespace

std::string quote_argument(std::string_view argument) {
    if (!needs_quotes(argument)) return std::string(argument);
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only in front of a quote: there each one is doubled
        // and the quote itself escaped; elsewhere they stand for themselves.
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    // The closing quote follows, so trailing backslashes are doubled too.
    quoted.append(2 * backslashes, '\\');
    quoted.push_back('"');
    return quoted;
}

std::string build_command_line(std::string_view program, const Args& args) {
    std::string line = "\"";
    line.append(program).push_back('"');
    for (std::size_t i = 1; i < args.size(); ++i) line.append(" ").append(quote_argument(args[i]));
    return line;
}

std::string resolve_program(std::string_view name, std::string_view system32) {
    if (name.find_first_of("\\/:") != std::string_view::npos) return std::string(name);
    if (equals_ignoring_case(name, "powershell") || equals_ignoring_case(name, "powershell.exe")) {
        return join(system32, "WindowsPowerShell\\v1.0\\powershell.exe");
    }
    std::string file(name);
    if (!ends_with_ignoring_case(file, ".exe")) file += ".exe";
    return join(system32, file);
}

}  // namespace quarvel::platform
