#include "pages/networking_model.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "platform/platform.h"
#include "platform/text.h"
#include "store/app_settings.h"
#include "tweaks/record_keys.h"

namespace quarvel::pages {

namespace {

bool recorded(const NetworkToggle& toggle) { return store::is_marked_applied(tweaks::net_record_key(toggle.key)); }


// A whole number of milliseconds, halves going to the even neighbour.
long long round_half_even(double value) {
    const double floor = std::floor(value);
    const double fraction = value - floor;
    auto whole = static_cast<long long>(floor);
    if (fraction > 0.5 || (fraction == 0.5 && whole % 2 != 0)) ++whole;
    return whole;
}

std::string rate_text(std::uint64_t now, std::uint64_t before, double seconds) {
    const double bytes = now >= before ? static_cast<double>(now - before) : 0.0;
    return platform::fixed_decimals(bytes / seconds / 1024.0, 1) + " KB/s";
}

}  // namespace

// ---------------------------------------------------------------- switches

TweakState NetworkingModel::row_state(const NetworkToggle& toggle) const {
    // Without an answer the record decides, so a change made earlier does not look
    // undone after a restart.
    return tweaks::recorded_state(toggle.slow ? live_state(toggle.key) : tweaks::live_answer(toggle.is_enabled),
                                  recorded(toggle));
}

std::optional<bool> NetworkingModel::live_state(const std::string& key) const {
    const auto found = state_.find(key);
    if (found == state_.end()) return std::nullopt;
    return found->second;
}

// ---------------------------------------------------------------- a flip

FlipPlan NetworkingModel::plan_flip(const std::string& key, bool enable) const {
    // A second setter of the same row, perhaps the opposite one, must not run beside the first.
    if (busy(key)) return {FlipPlan::Step::ignore, !enable};
    return {enable ? FlipPlan::Step::confirm : FlipPlan::Step::run, false};
}

void NetworkingModel::begin_setter(const std::string& key) { busy_.insert(key); }

Result NetworkingModel::run_setter(const NetworkToggle& toggle, bool enable, const tweaks::LogAction& log) {
    return tweaks::run_recorded(enable ? tweaks::TweakAction::apply : tweaks::TweakAction::revert,
                                tweaks::net_record_key(toggle.key), toggle.title,
                                [&toggle, enable] { return toggle.set_enabled(enable); }, log, toggle.touches);
}

SetterOutcome NetworkingModel::finish_setter(const std::string& key, bool enable, const Result& result) {
    busy_.erase(key);
    if (refreshing_) acted_during_refresh_.insert(key);
    if (result.ok) {
        state_[key] = enable;
        return {{result.message, std::string(config::COLOR_SUCCESS)}, std::nullopt};
    }
    return {{result.message, std::string(config::COLOR_DANGER)}, !enable};
}

// ---------------------------------------------------------------- refreshing

bool NetworkingModel::begin_refresh(bool force) {
    if (refreshing_) return false;
    if (!force && refreshed_at_ && platform::steady_now() - *refreshed_at_ < NET_REFRESH_SPACING) return false;
    if (slow_toggles().empty()) return false;
    refreshing_ = true;
    return true;
}

std::vector<const NetworkToggle*> NetworkingModel::slow_toggles() {
    std::vector<const NetworkToggle*> slow;
    for (const NetworkToggle& toggle : network::NETWORK_TOGGLES) {
        if (toggle.slow) slow.push_back(&toggle);
    }
    return slow;
}

std::map<std::string, bool> NetworkingModel::check_slow_toggles(const std::vector<const NetworkToggle*>& toggles) {
    std::vector<std::optional<bool>> answers(toggles.size());
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t i = next++; i < toggles.size(); i = next++) answers[i] = tweaks::live_answer(toggles[i]->is_enabled);
    };
    {
        std::vector<std::jthread> pool;
        for (std::size_t t = 0; t < std::min(NET_CHECK_THREADS, toggles.size()); ++t) pool.emplace_back(worker);
    }
    std::map<std::string, bool> result;
    for (std::size_t i = 0; i < toggles.size(); ++i) {
        if (answers[i]) result[toggles[i]->key] = *answers[i];
    }
    return result;
}

std::map<std::string, TweakState> NetworkingModel::finish_refresh(
    const std::optional<std::map<std::string, bool>>& answers) {
    refreshing_ = false;
    refreshed_at_ = platform::steady_now();
    const std::set<std::string> acted = std::exchange(acted_during_refresh_, {});
    std::map<std::string, TweakState> corrections;
    if (!answers) return corrections;
    for (const auto& [key, live] : *answers) {
        const NetworkToggle* toggle = network::find_network_toggle(key);
        if (toggle == nullptr || acted.contains(key)) continue;
        state_[key] = live;
        // A setter still running answers for its switch when it ends.
        if (!busy(key)) corrections[key] = row_state(*toggle);
    }
    return corrections;
}

// ---------------------------------------------------------------- ping

bool NetworkingModel::begin_ping() {
    if (pinging_) return false;
    pinging_ = true;
    return true;
}

std::string ping_text(std::optional<double> ms) {
    if (!ms) return "Timeout";
    return std::to_string(round_half_even(*ms)) + " ms";
}

// ---------------------------------------------------------------- traffic

std::optional<TrafficTotals> traffic_totals(const std::vector<platform::NetInterface>& interfaces) {
    if (interfaces.empty()) return std::nullopt;
    TrafficTotals totals;
    for (const auto& nic : interfaces) {
        totals.received += nic.bytes_received;
        totals.sent += nic.bytes_sent;
    }
    return totals;
}

std::optional<TrafficRates> TrafficSampler::sample(const TrafficTotals& totals,
                                                   std::chrono::steady_clock::time_point at) {
    const std::optional<Sample> previous = std::exchange(previous_, Sample{totals, at});
    if (!previous) return std::nullopt;
    const double seconds = std::max(0.001, std::chrono::duration<double>(at - previous->at).count());
    return TrafficRates{rate_text(totals.received, previous->totals.received, seconds),
                        rate_text(totals.sent, previous->totals.sent, seconds)};
}

// ---------------------------------------------------------------- adapter and tools

AdapterLines adapter_lines(const network::PrimaryAdapter& adapter) {
    return {adapter.description.value_or("Not detected"), adapter.status ? "Status: " + *adapter.status : ""};
}

const std::vector<NetworkTool>& network_tools() {
    static const std::vector<NetworkTool> tools{
        {"Flush DNS Cache", "Clears the DNS resolver cache to fix connection issues.", "Flush DNS",
         network::flush_dns_cache},
        {"Release & Renew IP", "Releases and requests a new IP address from your router/DHCP.", "Renew IP",
         network::renew_ip_address},
    };
    return tools;
}

StatusLine tool_status(const Result& result) {
    const std::string fallback = result.ok ? "Done." : "Failed.";
    return {result.message.empty() ? fallback : result.message,
            std::string(result.ok ? config::COLOR_SUCCESS : config::COLOR_DANGER)};
}

std::string tool_log_text(const NetworkTool& tool, bool ok) { return tool.title + (ok ? ": done" : ": failed"); }

}  // namespace quarvel::pages
