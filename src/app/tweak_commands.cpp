/*
 * Carries the `tweaks` command line from its arguments to an exit code. The arguments are parsed
 * into a command first; for apply, revert and import the keys are then looked up in the catalogue,
 * and one unknown key ends the command before any change. The tweaks found become steps, each with
 * its pending flag settled in advance, and those same steps are either described (--what-if) or
 * run through tweaks::run_recorded. Listing and exporting build no steps. The exit code tells bad
 * input apart from a change or a write that failed.
 */
#include "app/tweak_commands.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "app/product.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "tweaks/batch_restore_point.h"
#include "tweaks/footprint_text.h"
#include "tweaks/recorded_actions.h"
#include "tweaks/tweak_catalogue.h"
#include "tweaks/tweak_profile.h"
#include "tweaks/tweak_state.h"

namespace quarvel::app {

namespace {

using tweaks::RecordedTweak;
using tweaks::TweakAction;

constexpr std::string_view USAGE =
    "Usage: quarvel tweaks list\n"
    "       quarvel tweaks apply KEY... [--what-if]\n"
    "       quarvel tweaks revert KEY... [--what-if]\n"
    "       quarvel tweaks export FILE [--what-if]\n"
    "       quarvel tweaks import FILE [--what-if] [--no-restore-point]\n"
    "KEY is a key as `quarvel tweaks list` prints it, such as tweak:disable_notifications.\n";

// The program's own options, which mean the same in every mode.
bool is_program_option(std::string_view arg) {
    // parse_tweaks_command skips what is named here and refuses any other option it does not know
    // itself, so a new program-wide option has to be added here to be usable with `tweaks`. The
    // "=" belongs to the prefix: "--simulate=DIR" passes, "--simulated" does not.
    constexpr std::array<std::string_view, 4> exact{"--simulate", "--elevated", "--no-elevate", "--keep-old-copy"};
    if (std::find(exact.begin(), exact.end(), arg) != exact.end()) return true;
    return arg.starts_with("--simulate=") || arg.starts_with("--update-url=");
}

// Every argument that is not a "--" option, wherever it stands, without the program's own path:
// `--simulate tweaks apply K --what-if` gives tweaks, apply, K. An option's value must therefore
// be joined to it by "="; as a separate word it would count as an operand.
std::vector<std::string> words(const Args& args) {
    std::vector<std::string> found;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (!args[i].starts_with("--")) found.push_back(args[i]);
    }
    return found;
}

// Starts from a fresh parse, so ok stays at its default and no flag read before the error reaches
// the caller.
TweakCommandParse bad(std::string error) {
    TweakCommandParse parse;
    parse.error = std::move(error);
    return parse;
}

// One row of the command table: parse_tweaks_command finds it by `word` and checks the operands
// against it. `files` is looked at only when `takes_keys` is false.
struct VerbRule {
    std::string_view word;
    TweakVerb verb;
    bool takes_keys;  // one or more keys; otherwise exactly `files` operands
    std::size_t files;
};

// A new verb needs a row here, a case in run_tweaks_command and its words in USAGE and in the
// "Which tweaks command?" error. The array size must grow with the rows.
constexpr std::array<VerbRule, 5> VERBS{{
    {"list", TweakVerb::list, false, 0},
    {"apply", TweakVerb::apply, true, 0},
    {"revert", TweakVerb::revert, true, 0},
    {"export", TweakVerb::export_profile, false, 1},
    {"import", TweakVerb::import_profile, false, 1},
}};

// ---------------------------------------------------------------- running

// What a page would add to its activity log, printed: successes on out, failures on err.
tweaks::LogAction print_log(const CommandStreams& streams) {
    // The returned action refers to the caller's `streams`, so it may only be called while that
    // object lives. Both users hand it straight to a call that runs within their own.
    return [&streams](const std::string& message, bool ok) { (ok ? streams.out : streams.err) << message << '\n'; };
}

// A side is pending unless the change already stands as asked: applied by its
// live check (a change without one: by the record) for apply, neither live nor
// recorded for revert. So a change Windows put back behind the record is applied
// again, and nothing is reverted that is not in force.
bool pending(const RecordedTweak& tweak, TweakAction action) {
    if (action == TweakAction::revert) return tweaks::recorded_tweak_active(tweak);
    if (!tweak.engine.is_applied) return !tweaks::recorded_tweak_active(tweak);
    return !tweaks::safe_call_bool(tweak.engine.is_applied, {});
}

// The tweak is not owned: the pointer is the one find_recorded_tweak gave to resolve.
struct Step {
    const RecordedTweak* tweak;
    bool pending;
};

// Each check runs once, before anything changes.
std::vector<Step> plan(const std::vector<const RecordedTweak*>& list, TweakAction action) {
    // Steps keep the order of the list. As the flags are settled here, a step that alters a later
    // tweak's live check does not change whether that later one runs.
    std::vector<Step> steps;
    for (const RecordedTweak* tweak : list) steps.push_back({tweak, pending(*tweak, action)});
    return steps;
}

// Serves both the line of a skipped step and the last count of the summary, so the two always use
// the same words.
const char* standing_word(TweakAction action) {
    return action == TweakAction::apply ? "already applied" : "not applied";
}

// Off Windows every change answers "Windows only." itself.
bool lacks_rights(const RecordedTweak& tweak) {
    // Asked for each tweak by itself: in a run without administrator rights the changes that are
    // not machine-wide still go ahead, and only the machine-wide ones fail.
    return tweak.machine_wide && platform::is_windows() && !is_running_elevated();
}

// The --what-if counterpart of run_one, with the same order of tests: a step that is not pending
// returns before rights are considered, because the real run would skip it and could not fail on
// it.
void describe(const Step& step, TweakAction action, std::ostream& out) {
    const RecordedTweak& tweak = *step.tweak;
    out << tweak.record_key << "  " << tweak.title << '\n';
    if (!step.pending) {
        out << "  " << standing_word(action) << ": nothing would change\n";
        return;
    }
    std::vector<std::string> lines;
    // A revert is looked up by record key as well as by footprint, since it may put back values
    // kept for this tweak; an apply is described from the footprint alone.
    if (action == TweakAction::revert) {
        tweaks::RevertLines planned = tweaks::planned_revert_lines(tweak.record_key, tweak.engine.touches);
        if (planned.puts_back_kept) out << "  puts back what you had before it was applied:\n";
        lines = std::move(planned.lines);
    } else {
        lines = tweaks::footprint_lines(tweak.engine.touches, action);
    }
    for (const std::string& line : lines) out << "  " << line << '\n';
    if (lines.empty()) out << "  (what it changes is not listed)\n";
    if (lacks_rights(tweak)) out << "  would fail: " << platform::NEEDS_ADMIN << '\n';
}

// Each step that is run adds to exactly one of these, so together they equal the number of steps.
struct Tally {
    int done = 0;
    int failed = 0;
    int unchanged = 0;
};

void run_one(const Step& step, TweakAction action, const CommandStreams& streams, Tally& tally) {
    const RecordedTweak& tweak = *step.tweak;
    if (!step.pending) {
        streams.out << tweak.title << ": " << standing_word(action) << ".\n";
        ++tally.unchanged;
        return;
    }
    const auto& side = action == TweakAction::apply ? tweak.engine.apply : tweak.engine.revert;
    // Without rights a machine-wide change would only be refused: it fails with the
    // standard text, through the same road, so the record is left as it is.
    const auto refused = [] { return platform::Result{false, platform::NEEDS_ADMIN}; };
    const std::string& label = action == TweakAction::apply ? tweak.apply_label : tweak.revert_label;
    // One answer picks both the function and the footprint below: a refusal is passed with an
    // empty footprint, because it touches nothing.
    const bool refuse = lacks_rights(tweak);
    const auto result = tweaks::run_recorded(action, tweak.record_key, label, refuse ? refused : side,
                                             print_log(streams), refuse ? tweaks::TweakFootprint{} : tweak.engine.touches);
    ++(result.ok ? tally.done : tally.failed);
}

int run_steps(const std::vector<Step>& steps, TweakAction action, bool what_if, const CommandStreams& streams) {
    // A preview succeeds even when it printed "would fail" lines; only a real run can return
    // EXIT_SOME_FAILED from here.
    if (what_if) {
        for (const Step& step : steps) describe(step, action, streams.out);
        streams.out << "Nothing was changed (--what-if).\n";
        return EXIT_ALL_SUCCEEDED;
    }
    Tally tally;
    // A failed step does not stop the ones after it. Three steps of which one works, one fails and
    // one already stands end as "1 applied, 1 failed, 1 already applied." and EXIT_SOME_FAILED.
    for (const Step& step : steps) run_one(step, action, streams, tally);
    streams.out << tally.done << (action == TweakAction::apply ? " applied, " : " reverted, ") << tally.failed
                << " failed, " << tally.unchanged << ' ' << standing_word(action) << ".\n";
    return tally.failed > 0 ? EXIT_SOME_FAILED : EXIT_ALL_SUCCEEDED;
}

// The keys as tweaks, each once; or every unknown key named on `err` (after the
// place `place` gives for it) and nothing.
std::optional<std::vector<const RecordedTweak*>> resolve(const std::vector<std::string>& keys,
                                                         const std::function<std::string(std::size_t)>& place,
                                                         std::ostream& err) {
    std::vector<const RecordedTweak*> found;
    bool unknown = false;
    // The loop goes on after an unknown key, so a single run names all of them. `place` gets the
    // position in `keys`, counted before repeats are dropped, which keeps it in step with a
    // profile's line numbers.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const RecordedTweak* tweak = tweaks::find_recorded_tweak(keys[i]);
        if (!tweak) {
            err << place(i) << "Unknown tweak key '" << keys[i] << "'.\n";
            unknown = true;
        } else if (std::find(found.begin(), found.end(), tweak) == found.end()) {
            // A repeated key keeps its first place: A B A gives A, B. Without this the second A
            // would be planned as pending too and run twice.
            found.push_back(tweak);
        }
    }
    if (unknown) {
        err << "Nothing was changed. `quarvel tweaks list` prints every key.\n";
        return std::nullopt;
    }
    // No keys at all, as in an empty profile, gives an empty list and not nullopt, so the run goes
    // on and reports zeros.
    return found;
}

std::string state_word(tweaks::TweakState state) {
    switch (state) {
        case tweaks::TweakState::active: return "applied";
        case tweaks::TweakState::reset_by_windows: return "reset by Windows";
        // Leaves the switch for the last return instead of using a default label, so a compiler
        // can warn about a new state that has no word.
        case tweaks::TweakState::inactive: break;
    }
    return "not applied";
}

int list_tweaks(const CommandStreams& streams) {
    const auto& catalogue = tweaks::recorded_tweaks();
    std::size_t key_width = 0;
    std::size_t title_width = 0;
    // The widths are taken over the same catalogue that is printed next, so the unsigned
    // subtractions below cannot wrap. With a longest key of 10, a key of 7 is followed by 10 - 7 +
    // 2 = 5 spaces.
    for (const RecordedTweak& tweak : catalogue) {
        key_width = std::max(key_width, tweak.record_key.size());
        title_width = std::max(title_width, tweak.title.size());
    }
    for (const RecordedTweak& tweak : catalogue) {
        streams.out << tweak.record_key << std::string(key_width - tweak.record_key.size() + 2, ' ') << tweak.title
                    << std::string(title_width - tweak.title.size() + 2, ' ')
                    << state_word(tweaks::recorded_tweak_state(tweak)) << '\n';
    }
    return EXIT_ALL_SUCCEEDED;
}

int export_profile(const TweakCommand& command, const CommandStreams& streams) {
    tweaks::TweakProfile profile{.version = std::string(config::APP_VERSION)};
    // A change Windows reset is still one the user applied: importing applies it.
    for (const RecordedTweak& tweak : tweaks::recorded_tweaks()) {
        if (tweaks::recorded_tweak_active(tweak)) profile.keys.push_back(tweak.record_key);
    }
    // front() relies on the parser, which accepts export and import only with exactly one operand.
    const std::filesystem::path file = platform::utf8_path(command.operands.front());
    if (command.what_if) {
        for (const std::string& key : profile.keys) streams.out << key << '\n';
        streams.out << "Would write " << profile.keys.size() << " tweak(s) to " << command.operands.front()
                    << "; nothing was written (--what-if).\n";
        return EXIT_ALL_SUCCEEDED;
    }
    const platform::Result written = tweaks::write_profile(file, profile);
    (written.ok ? streams.out : streams.err) << written.message << '\n';
    return written.ok ? EXIT_ALL_SUCCEEDED : EXIT_SOME_FAILED;
}

// The order matters: the profile is read, its keys resolved and the steps planned before a restore
// point is considered, so a profile with an unknown key, or one that would change nothing, never
// creates one.
int import_profile(const TweakCommand& command, const CommandStreams& streams) {
    const std::string& name = command.operands.front();
    const tweaks::ProfileRead read = tweaks::read_profile(platform::utf8_path(name));
    if (!read.ok) {
        streams.err << read.error << "\nNothing was changed.\n";
        return EXIT_BAD_INPUT;
    }
    const auto place = [&](std::size_t i) {
        const int line = read.key_lines[i];
        return name + (line > 0 ? ", line " + std::to_string(line) : std::string()) + ": ";
    };
    const auto list = resolve(read.profile.keys, place, streams.err);
    if (!list) return EXIT_BAD_INPUT;
    const std::vector<Step> steps = plan(*list, TweakAction::apply);
    const bool any_pending = std::any_of(steps.begin(), steps.end(), [](const Step& step) { return step.pending; });
    const bool point_wanted = any_pending && !command.no_restore_point && tweaks::batch_restore_point_wanted();
    if (point_wanted && command.what_if) streams.out << "A restore point would be created first.\n";
    if (point_wanted && !command.what_if) {
        // Windows' one-a-day rule lets the import go on; any other failure stops it,
        // unless the user asked for no point at all.
        const std::string batch = "import of " + platform::path_utf8(platform::utf8_path(name).filename());
        if (!tweaks::restore_point_before_batch(batch, print_log(streams)).go_on()) {
            streams.err << "Stopped before any change. Run again with --no-restore-point to import without a "
                           "restore point.\n";
            // Not EXIT_BAD_INPUT: the profile itself was good, and the same command may succeed
            // later.
            return EXIT_SOME_FAILED;
        }
    }
    return run_steps(steps, TweakAction::apply, command.what_if, streams);
}

}  // namespace

// Options may come before the word, so `quarvel --simulate tweaks list` counts. The elevation rule
// and choose_mode both ask here, which keeps them agreed on what a tweaks command is.
bool is_tweaks_command(const Args& args) {
    const auto found = words(args);
    return !found.empty() && found.front() == "tweaks";
}

TweakCommandParse parse_tweaks_command(const Args& args) {
    TweakCommandParse parse;
    // Options are read in a pass of their own and may stand anywhere. An unknown one is reported
    // before a missing or wrong verb.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!arg.starts_with("--") || is_program_option(arg)) continue;
        if (arg == "--what-if") {
            parse.command.what_if = true;
        } else if (arg == "--no-restore-point") {
            parse.command.no_restore_point = true;
        } else {
            return bad("Unknown option " + arg + ".");
        }
    }
    auto operands = words(args);
    // The first word is taken to be "tweaks", as is_tweaks_command has found; it is not checked
    // again, and the verb is the second.
    if (operands.size() < 2) return bad("Which tweaks command? Name one of list, apply, revert, export, import.");
    const auto rule = std::find_if(VERBS.begin(), VERBS.end(), [&](const VerbRule& r) { return r.word == operands[1]; });
    if (rule == VERBS.end()) return bad("Unknown tweaks command '" + operands[1] + "'.");
    // Removes "tweaks" and the verb: tweaks, apply, A, B leaves A, B.
    operands.erase(operands.begin(), operands.begin() + 2);
    if (rule->takes_keys && operands.empty()) {
        return bad("tweaks " + std::string(rule->word) + " needs at least one tweak key.");
    }
    // An exact count, so `list` with a further word and `export` with none or two files are both
    // refused.
    if (!rule->takes_keys && operands.size() != rule->files) {
        return bad("tweaks " + std::string(rule->word) + (rule->files == 0 ? " takes no more words." : " needs one file."));
    }
    if (parse.command.no_restore_point && rule->verb != TweakVerb::import_profile) {
        return bad("--no-restore-point belongs to tweaks import.");
    }
    parse.command.verb = rule->verb;
    parse.command.operands = std::move(operands);
    parse.ok = true;
    return parse;
}

int run_tweaks_command(const Args& args, const CommandStreams& streams) {
    const TweakCommandParse parse = parse_tweaks_command(args);
    if (!parse.ok) {
        streams.err << parse.error << '\n' << USAGE;
        return EXIT_BAD_INPUT;
    }
    const TweakCommand& command = parse.command;
    switch (command.verb) {
        case TweakVerb::list: return list_tweaks(streams);
        case TweakVerb::export_profile: return export_profile(command, streams);
        case TweakVerb::import_profile: return import_profile(command, streams);
        case TweakVerb::apply:
        case TweakVerb::revert: {
            // Keys typed on the command line have no file or line to name, so their place is
            // empty.
            const auto list = resolve(command.operands, [](std::size_t) { return std::string(); }, streams.err);
            if (!list) return EXIT_BAD_INPUT;
            const TweakAction action = command.verb == TweakVerb::apply ? TweakAction::apply : TweakAction::revert;
            return run_steps(plan(*list, action), action, command.what_if, streams);
        }
    }
    // Not reached after a good parse, whose verb comes from VERBS and has a case above; it gives
    // the function a value on every path.
    return EXIT_BAD_INPUT;
}

}  // namespace quarvel::app
