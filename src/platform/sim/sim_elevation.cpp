// Elevation on the simulated PC: whether this process has administrator rights,
// and the UAC prompt, accepted or refused as a test says.

#include <algorithm>

#include "platform/sim/sim_parts.h"
#include "platform/text.h"

namespace quarvel::platform::sim {

namespace {

constexpr const char* ELEVATED_MARK = "--elevated";

// The parameter string as the started program's C runtime splits it: blanks part
// arguments outside quotes; 2n backslashes before a quote give n and the quote
// opens or closes, 2n+1 give n and a literal quote; "" inside quotes is one quote.
Args split_parameters(std::string_view line) {
    Args args;
    std::string arg;
    bool in_arg = false;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\') {
            std::size_t run = 0;
            while (i + run < line.size() && line[i + run] == '\\') ++run;
            const bool before_quote = i + run < line.size() && line[i + run] == '"';
            arg.append(before_quote ? run / 2 : run, '\\');
            i += run - 1;
            if (before_quote && run % 2 == 1) {
                arg.push_back('"');
                ++i;
            }
            in_arg = true;
        } else if (c == '"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                arg.push_back('"');
                ++i;
            } else {
                quoted = !quoted;
            }
            in_arg = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (in_arg) args.push_back(std::move(arg));
            arg.clear();
            in_arg = false;
        } else {
            arg.push_back(c);
            in_arg = true;
        }
    }
    if (in_arg) args.push_back(std::move(arg));
    return args;
}

}  // namespace

bool SimElevation::is_elevated() {
    std::lock_guard guard(pc_.mutex_);
    return pc_.elevated_;
}

ElevatedStart SimElevation::start_elevated(const std::string& file, const std::string& parameters, int show,
                                           double wait_seconds) {
    const bool wait = wait_seconds > 0;
    {
        std::lock_guard guard(pc_.mutex_);
        pc_.elevated_calls_.push_back({file, parameters, show, wait, pc_.held(utf8_path(file))});
        if (!pc_.elevation_accepted_) return {false, std::nullopt, ""};
    }
    Args args = split_parameters(parameters);
    args.insert(args.begin(), file);
    // The copy must know it came through the prompt; the program's own mark says so.
    if (std::find(args.begin() + 1, args.end(), ELEVATED_MARK) == args.end()) args.push_back(ELEVATED_MARK);
    const auto real = pc_.own_program_command(args);
    if (!real) return {true, wait ? std::optional<int>(0) : std::nullopt, ""};
    if (!wait) {
        const Result started = pc_.real_processes_->start_detached(*real);
        return {started.ok, std::nullopt, started.ok ? "" : started.message};
    }
    const ProcessExit exit = pc_.real_processes_->run_wait(*real, wait_seconds);
    pc_.catch_up();
    if (!exit.started) return {false, std::nullopt, exit.error};
    return {true, exit.timed_out ? std::nullopt : std::optional<int>(exit.exit_code), ""};
}

void SimPc::set_elevated(bool elevated) {
    std::lock_guard guard(mutex_);
    elevated_ = elevated;
    starts_elevated_ = elevated;
    changed();
}

bool SimPc::elevated() {
    std::lock_guard guard(mutex_);
    return elevated_;
}

void SimPc::set_elevation_accepted(bool accepted) {
    std::lock_guard guard(mutex_);
    elevation_accepted_ = accepted;
}

std::vector<ElevatedCall> SimPc::elevated_calls() {
    std::lock_guard guard(mutex_);
    return elevated_calls_;
}

}  // namespace quarvel::platform::sim
