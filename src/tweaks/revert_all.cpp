#include "tweaks/revert_all.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "firmware/firmware_actions.h"
#include "graphics/graphics_actions.h"
#include "network/network_toggles.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "store/app_settings.h"
#include "store/json_file.h"
#include "tweaks/general_tweaks.h"
#include "tweaks/record_keys.h"
#include "tweaks/recorded_actions.h"

namespace quarvel::tweaks {

namespace {

namespace fs = std::filesystem;
using store::Json;

// The worker's report: how far it is and what each step gave, rewritten after every
// step, read by the window that waits for it and removed by that window.
fs::path worker_report_file() { return store::config_dir() / "revert_all.json"; }
// Left by the waiting window when it must stop: the worker, another process, sees
// it before its next step and ends there. It only ever ends a run sooner.
fs::path worker_stop_file() { return store::config_dir() / "revert_all.stop"; }

// Long enough for every revert to run into its own time limit (the NVIDIA worker
// alone may take 25 s per setting); a worker still running then is left to finish
// while the window reports what it has.
constexpr double WORKER_WAIT_SECONDS = 20 * 60;
constexpr auto REPORT_POLL = std::chrono::milliseconds(250);

Json report_json(const std::vector<RevertEntry>& entries, std::size_t total) {
    Json list = Json::array();
    for (const auto& entry : entries) list.push_back({{"key", entry.key}, {"ok", entry.ok}, {"message", entry.message}});
    return {{"done", entries.size()}, {"total", total}, {"entries", std::move(list)}};
}

struct WorkerReport {
    std::size_t done = 0;
    std::size_t total = 0;
    std::vector<RevertEntry> entries;
};

std::optional<WorkerReport> read_worker_report() {
    const auto stored = store::read_json_file(worker_report_file());
    if (!stored || !stored->is_object()) return std::nullopt;
    try {
        WorkerReport report{stored->value("done", std::size_t{0}), stored->value("total", std::size_t{0}), {}};
        for (const Json& entry : stored->value("entries", Json::array())) {
            report.entries.push_back(
                {entry.at("key").get<std::string>(), entry.at("ok").get<bool>(), entry.at("message").get<std::string>()});
        }
        return report;
    } catch (const Json::exception&) {
        return std::nullopt;  // not a report this program wrote
    }
}

std::vector<RevertStep> nx_dep_revert() {
    const TweakEngine engine = firmware::nx_dep_toggle();
    return {{std::string(NX_DEP_RECORD_KEY), engine.revert, engine.touches}};
}

void remove_worker_files() {
    std::error_code error;
    fs::remove(worker_report_file(), error);
    fs::remove(worker_stop_file(), error);
}

// Runs the worker and follows its report until it ends, passing a stop on to it;
// false when it did not start (the prompt refused, or the shell's own error).
bool run_in_worker(const RevertProgress& progress, const RevertStop& should_stop) {
    remove_worker_files();  // an older run's report and stop say nothing of this one
    std::jthread follower;
    if (progress || should_stop) {
        follower = std::jthread([&progress, &should_stop](std::stop_token stop) {
            std::mutex mutex;
            std::condition_variable_any stopped;
            std::unique_lock lock(mutex);
            std::size_t shown = 0;
            bool stop_passed_on = false;
            while (!stop.stop_requested()) {
                if (const auto report = progress ? read_worker_report() : std::nullopt; report && report->done > shown) {
                    shown = report->done;
                    progress(report->done, report->total);
                }
                if (!stop_passed_on && should_stop && should_stop()) {
                    stop_passed_on = store::write_json_file_atomic(worker_stop_file(), Json::object());
                }
                // Real time, not the seam's clock: the worker is another process.
                stopped.wait_for(lock, stop, REPORT_POLL, [] { return false; });
            }
        });
    }
    const platform::ElevatedStart start = platform::start_elevated(
        platform::path_utf8(platform::own_executable()), "--revert-all-worker", 0, WORKER_WAIT_SECONDS);
    follower = {};  // stops and joins
    return start.started;
}

}  // namespace

std::vector<RevertStep> general_tweak_reverts() {
    std::vector<RevertStep> steps;
    for (const auto& tweak : GENERAL_TWEAKS) steps.push_back({tweak_record_key(tweak.key), tweak.revert, tweak.touches});
    return steps;
}

std::vector<RevertStep> network_toggle_reverts() {
    std::vector<RevertStep> steps;
    for (const auto& toggle : network::NETWORK_TOGGLES) {
        steps.push_back({net_record_key(toggle.key), [&toggle] { return toggle.set_enabled(false); }, toggle.touches});
    }
    return steps;
}

std::vector<RevertStep> boost_pair_reverts(const std::vector<TweakPair>& pairs,
                                           const std::vector<TweakModule>& modules) {
    std::vector<RevertStep> steps;
    for (const auto& pair : pairs) {
        auto module = std::find_if(modules.begin(), modules.end(),
                                   [&](const TweakModule& m) { return m.title == pair.revert_title; });
        if (module == modules.end()) {
            steps.push_back({boost_record_key(pair.row_title), [title = pair.revert_title] {
                                 return platform::Result{false, "Revert module '" + title + "' not found."};
                             }});
        } else {
            steps.push_back(
                {boost_record_key(pair.row_title), [&module = *module] { return module.run(); }, pair.touches});
        }
    }
    return steps;
}

std::vector<RevertStep> background_apps_revert() {
    const RecordedToggle toggle = background_apps_toggle();
    return {{toggle.record_key, toggle.revert, toggle.touches}};
}

std::vector<RevertStep> revert_all_steps() {
    // A subsystem that records changes adds its group here, in its place in the run.
    const std::vector<std::function<std::vector<RevertStep>()>> groups{
        general_tweak_reverts,
        network_toggle_reverts,
        [] { return boost_pair_reverts(); },
        background_apps_revert,
        nx_dep_revert,
        graphics::gpu_reverts,
    };
    std::vector<RevertStep> steps;
    for (const auto& group : groups) {
        auto more = group();
        steps.insert(steps.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return steps;
}

std::vector<RevertEntry> run_revert_steps(const std::vector<RevertStep>& steps, const RevertProgress& progress,
                                          const RevertStop& stop) {
    std::vector<RevertEntry> entries;
    for (const auto& step : steps) {
        if (stop && stop()) break;
        const auto result = run_recorded(TweakAction::revert, step.key, step.key, step.revert, {}, step.touches);
        entries.push_back({step.key, result.ok, result.message});
        if (progress) progress(entries.size(), steps.size());
    }
    return entries;
}

std::vector<RevertEntry> revert_all_quarvel_changes(const RevertProgress& progress, const RevertStop& stop) {
    return run_revert_steps(revert_all_steps(), progress, stop);
}

std::optional<std::vector<RevertEntry>> revert_all_quarvel_changes_elevated(const RevertProgress& progress,
                                                                            const RevertStop& stop) {
    if (!platform::is_windows() || platform::is_running_as_admin() || (stop && stop())) {
        return revert_all_quarvel_changes(progress, stop);
    }
    if (!run_in_worker(progress, stop)) return revert_all_quarvel_changes(progress, stop);
    // The worker changed applied.json in its own process: what this process holds is
    // older, and its next save must not put back the keys the worker cleared.
    store::reload_applied();
    auto report = read_worker_report();
    remove_worker_files();
    if (!report) return std::nullopt;
    // The follower may have stopped before the last step's report.
    if (progress) progress(report->done, report->total);
    return std::move(report->entries);
}

void run_revert_all_worker_job() {
    const auto steps = revert_all_steps();
    std::vector<RevertEntry> entries;
    const auto report = [&] { store::write_json_file_atomic(worker_report_file(), report_json(entries, steps.size())); };
    report();
    const auto stop_asked = [] {
        std::error_code error;
        return fs::exists(worker_stop_file(), error);
    };
    for (const auto& step : steps) {
        auto ran = run_revert_steps({step}, {}, stop_asked);
        if (ran.empty()) break;
        entries.push_back(std::move(ran.front()));
        report();
    }
}

std::vector<RevertEntry> failures_first(std::vector<RevertEntry> entries) {
    std::stable_partition(entries.begin(), entries.end(), [](const RevertEntry& entry) { return !entry.ok; });
    return entries;
}

}  // namespace quarvel::tweaks
