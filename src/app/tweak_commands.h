#pragma once

// The command line's tweak mode: `quarvel tweaks list | apply KEY... | revert KEY... |
// export FILE | import FILE`, with `--what-if` (say what would change, change
// nothing) and, for import, `--no-restore-point`. Keys are record keys
// ("tweak:disable_notifications"). Every change runs the same recorded action a
// page runs, so the applied-state record is the same whichever started it; what a
// page would log is printed instead.

#include <ostream>
#include <string>
#include <vector>

#include "app/startup.h"

namespace quarvel::app {

inline constexpr int EXIT_ALL_SUCCEEDED = 0;
inline constexpr int EXIT_SOME_FAILED = 1;
inline constexpr int EXIT_BAD_INPUT = 2;

enum class TweakVerb { list, apply, revert, export_profile, import_profile };

struct TweakCommand {
    TweakVerb verb = TweakVerb::list;
    std::vector<std::string> operands;  // keys, or the one profile file
    bool what_if = false;
    bool no_restore_point = false;
};

struct TweakCommandParse {
    bool ok = false;
    TweakCommand command;
    std::string error;
};

// Whether the command line asks for the tweak mode: its first word that is not an
// option is "tweaks".
bool is_tweaks_command(const Args& args);

// The program's own options (--simulate=..., --elevated, ...) may stand anywhere and
// are passed over; any other option, a missing or extra operand, or an unknown verb
// is an error naming it.
TweakCommandParse parse_tweaks_command(const Args& args);

struct CommandStreams {
    std::ostream& out;  // what was done, listings, the summary
    std::ostream& err;  // failures and bad input
};

// Runs the command and answers the exit status: EXIT_ALL_SUCCEEDED, EXIT_SOME_FAILED
// or EXIT_BAD_INPUT (nothing is changed then).
int run_tweaks_command(const Args& args, const CommandStreams& streams);

}  // namespace quarvel::app
