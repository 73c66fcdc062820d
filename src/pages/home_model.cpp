#include "pages/home_model.h"

#include <algorithm>
#include <cmath>

#include "platform/text.h"

namespace quarvel::pages {

std::string home_greeting(const std::optional<shell::UserNames>& user) {
    std::string name = "there";
    if (user && !user->global_name.empty()) {
        name = user->global_name;
    } else if (user && !user->username.empty()) {
        name = user->username;
    }
    return "Welcome back, " + name;
}

void add_sample(HomeHistories& histories, const diagnostics::LiveMetrics& live, std::optional<double> gpu) {
    auto push = [](std::deque<double>& history, double value) {
        history.push_back(value);
        while (history.size() > HOME_HISTORY_LENGTH) history.pop_front();
    };
    push(histories.cpu, live.cpu_percent);
    push(histories.ram, live.memory_percent);
    if (gpu) push(histories.gpu, *gpu);
    histories.gpu_unavailable = !gpu;
}

const std::deque<double>& selected_history(const HomeHistories& histories) {
    switch (histories.metric) {
        case HomeMetric::Gpu: return histories.gpu;
        case HomeMetric::Ram: return histories.ram;
        case HomeMetric::Cpu: break;
    }
    return histories.cpu;
}

bool shows_gpu_notice(const HomeHistories& histories) {
    return histories.metric == HomeMetric::Gpu && histories.gpu_unavailable;
}

ChartGeometry chart_geometry(const std::deque<double>& values, double area_width, double sample_seconds) {
    ChartGeometry geometry;
    geometry.width = area_width < 50 ? 400 : area_width;
    const std::size_t n = values.size();
    if (n < 2) return geometry;
    const double w = geometry.width;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = CHART_SIDE + static_cast<double>(i) * (w - 2 * CHART_SIDE) / static_cast<double>(n - 1);
        const double y = CHART_TOP + CHART_PLOT_HEIGHT - values[i] / 100.0 * CHART_PLOT_HEIGHT;
        geometry.points.push_back({x, y});
    }
    geometry.latest = platform::fixed_decimals(values.back(), 0) + "%";
    const auto span = static_cast<long long>(std::floor(static_cast<double>(n) * sample_seconds));
    for (int i = 0; i <= 6; ++i) {
        const double x = CHART_SIDE + i / 6.0 * (w - 2 * CHART_SIDE);
        // In whole numbers: (1 - 5/6) in floating point leaves 60 s at 9.99... s.
        const long long age = span * (6 - i) / 6;
        geometry.time_labels.push_back({x, std::to_string(age) + "s"});
    }
    return geometry;
}

std::string boost_state_text(bool active) { return active ? "\xE2\x97\x8F ACTIVE" : "\xE2\x97\x8F OFF"; }

std::string ram_free_text(std::uint64_t available_bytes) {
    return "RAM free: " + platform::fixed_decimals(static_cast<double>(available_bytes) / diagnostics::BYTES_PER_GB, 1) +
           " GB";
}

int explored_steps(const std::set<std::string>& visited) {
    return static_cast<int>(std::count_if(std::begin(GETTING_STARTED), std::end(GETTING_STARTED),
                                          [&](const GettingStartedStep& step) {
                                              return visited.count(std::string(step.page)) != 0;
                                          }));
}

std::string explored_text(int done) {
    return std::to_string(done) + "/" + std::to_string(std::size(GETTING_STARTED)) + " explored";
}

std::vector<shell::ActivityEntry> recent_activity(const shell::ActivityLog& log) {
    std::vector<shell::ActivityEntry> entries = log.newest(HOME_ACTIVITY_ROWS);
    std::reverse(entries.begin(), entries.end());
    return entries;
}

}  // namespace quarvel::pages
