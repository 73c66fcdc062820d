#pragma once

// The Networking page without its widgets: what each switch shows and when a
// background refresh may correct it, what a flip asks and runs, and the texts of the
// latency, traffic, adapter and tool lines. The model lives on the UI thread; the
// operations marked "any thread" are the worker halves and touch only the network
// logic, the applied-state record and the log callback, never the model.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "network/network_toggles.h"
#include "network/network_tools.h"
#include "pages/toggle_look.h"
#include "platform/metrics.h"
#include "platform/result.h"
#include "tweaks/recorded_actions.h"
#include "tweaks/tweak_state.h"

namespace quarvel::pages {

using network::NetworkToggle;
using platform::Result;
using tweaks::TweakState;

inline constexpr std::string_view NETWORKING_PAGE = "networking";
inline constexpr std::chrono::seconds NET_REFRESH_SPACING{20};
inline constexpr std::size_t NET_CHECK_THREADS = 3;

inline constexpr std::string_view NET_CONFIRM_MESSAGE = "This changes a system-wide network setting. Continue?";

// What a flip of a switch leads to.
struct FlipPlan {
    enum class Step { ignore, confirm, run } step = Step::run;
    // ignore: the switch goes back to what it showed before the flip.
    bool put_back = false;
};

// A setter's answer as its row shows it.
struct SetterOutcome {
    StatusLine status;
    std::optional<bool> put_back;  // the switch's state after a failure
};

class NetworkingModel {
public:
    // ---- switches
    // What a row shows: a slow row's last live answer (no check is run here) or the
    // record; the other row's live check or the record. Its switch is on while the
    // row is active; a reset row (recorded, but the check says off) shows "Reset by
    // Windows" and a Re-apply button beside its switch, which is off.
    TweakState row_state(const NetworkToggle& toggle) const;
    bool busy(const std::string& key) const { return busy_.contains(key); }
    std::optional<bool> live_state(const std::string& key) const;

    // ---- a flip by the user (enable: the switch's new state)
    FlipPlan plan_flip(const std::string& key, bool enable) const;
    // The setter starts now: its key is busy until finish_setter.
    void begin_setter(const std::string& key);
    // Any thread: the setter, logged as "<title>: <message>" and recorded as "net:<key>".
    static Result run_setter(const NetworkToggle& toggle, bool enable, const tweaks::LogAction& log);
    SetterOutcome finish_setter(const std::string& key, bool enable, const Result& result);

    // ---- the background refresh of the slow checks
    // False (nothing to do) while one runs, or when not forced and the last one ended
    // less than NET_REFRESH_SPACING ago, or when no row is slow; else marks one running.
    bool begin_refresh(bool force);
    static std::vector<const NetworkToggle*> slow_toggles();
    // Any thread: the checks' live answers, NET_CHECK_THREADS at a time; a check that
    // throws gives no answer, and the record decides.
    static std::map<std::string, bool> check_slow_toggles(const std::vector<const NetworkToggle*>& toggles);
    // Notes the answers (none: the work failed) and gives the rows to correct with
    // the state each should show. A row whose setter still runs keeps its
    // switch; one whose setter ended while the checks ran keeps its switch and its
    // state too: the check may have looked before the change.
    std::map<std::string, TweakState> finish_refresh(const std::optional<std::map<std::string, bool>>& answers);

    // ---- the ping: one at a time
    bool begin_ping();
    void end_ping() { pinging_ = false; }

private:
    std::map<std::string, bool> state_;
    std::set<std::string> busy_;
    std::set<std::string> acted_during_refresh_;
    bool refreshing_ = false;
    std::optional<std::chrono::steady_clock::time_point> refreshed_at_;
    bool pinging_ = false;
};

// "14 ms", the time rounded to a whole number with ties to even; "Timeout" for none.
std::string ping_text(std::optional<double> ms);

// ---- traffic
struct TrafficTotals {
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
};
// Every interface together; nothing when the metrics list no interface.
std::optional<TrafficTotals> traffic_totals(const std::vector<platform::NetInterface>& interfaces);

struct TrafficRates {
    std::string download;  // "12.3 KB/s"
    std::string upload;
};

// Rates between one sample and the next. The first sample gives nothing; a total
// that went down (an interface went away) reads 0.0, never a negative rate.
class TrafficSampler {
public:
    std::optional<TrafficRates> sample(const TrafficTotals& totals, std::chrono::steady_clock::time_point at);

private:
    struct Sample {
        TrafficTotals totals;
        std::chrono::steady_clock::time_point at;
    };
    std::optional<Sample> previous_;
};

inline constexpr std::string_view TRAFFIC_UNAVAILABLE = "Unavailable";

// ---- adapter and tools
struct AdapterLines {
    std::string adapter;  // the description, or "Not detected"
    std::string status;   // "Status: Up", or empty
};
AdapterLines adapter_lines(const network::PrimaryAdapter& adapter);

struct NetworkTool {
    std::string title;
    std::string description;
    std::string button;
    std::function<Result()> action;
};
const std::vector<NetworkTool>& network_tools();

// The result line: the tool's message, or "Done." / "Failed." when it said nothing.
StatusLine tool_status(const Result& result);
// "<title>: done" or "<title>: failed".
std::string tool_log_text(const NetworkTool& tool, bool ok);

}  // namespace quarvel::pages
