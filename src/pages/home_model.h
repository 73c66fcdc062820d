#pragma once

// What the Home page shows, without widgets: the greeting, the chart's histories
// and geometry, the getting-started steps and the newest activity.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/system_tools.h"
#include "shell/activity_log.h"
#include "shell/dashboard_model.h"

namespace quarvel::pages {

// ---------------------------------------------------------------- greeting

std::string home_greeting(const std::optional<shell::UserNames>& user);

// ---------------------------------------------------------------- live chart

inline constexpr std::size_t HOME_HISTORY_LENGTH = 40;  // one minute of samples
inline constexpr double HOME_SAMPLE_SECONDS = 1.5;

enum class HomeMetric { Cpu, Gpu, Ram };

struct HomeHistories {
    std::deque<double> cpu;
    std::deque<double> ram;
    std::deque<double> gpu;
    bool gpu_unavailable = false;  // the last sample had no GPU reading
    HomeMetric metric = HomeMetric::Cpu;
};

// Appends one tick's readings; a missing GPU reading leaves that history alone.
void add_sample(HomeHistories& histories, const diagnostics::LiveMetrics& live, std::optional<double> gpu);
const std::deque<double>& selected_history(const HomeHistories& histories);
// The GPU tab without a reading shows a notice in place of the chart.
bool shows_gpu_notice(const HomeHistories& histories);

struct ChartPoint {
    double x = 0;
    double y = 0;
};
struct ChartLabel {
    double x = 0;
    std::string text;
};

inline constexpr double CHART_HEIGHT = 160;
inline constexpr double CHART_TOP = 16;
inline constexpr double CHART_SIDE = 12;
inline constexpr double CHART_BOTTOM = 24;
inline constexpr double CHART_PLOT_HEIGHT = CHART_HEIGHT - CHART_TOP - CHART_BOTTOM;

// Where everything of the chart goes in an area `area_width` wide, on a fixed
// 0-100 scale. Fewer than two values draw nothing.
struct ChartGeometry {
    double width = 0;
    double middle_y = CHART_TOP + CHART_PLOT_HEIGHT / 2;  // the dashed 50 % line
    std::vector<ChartPoint> points;
    std::string latest;                   // "42%", at the top right
    std::vector<ChartLabel> time_labels;  // the age of the samples, oldest on the left
};
ChartGeometry chart_geometry(const std::deque<double>& values, double area_width,
                             double sample_seconds = HOME_SAMPLE_SECONDS);

// ---------------------------------------------------------------- Quick Boost

std::string boost_state_text(bool active);  // "● ACTIVE" or "● OFF"
std::string ram_free_text(std::uint64_t available_bytes);

// ---------------------------------------------------------------- getting started

struct GettingStartedStep {
    std::string_view page;
    std::string_view label;
};
inline constexpr GettingStartedStep GETTING_STARTED[] = {
    {"benchmark", "Run a before benchmark"},
    {"pc_scan", "Run a PC Scan"},
    {"fix_repair", "Look through Fix & Repair"},
    {"game_boost", "Look through Game Boost"},
};
int explored_steps(const std::set<std::string>& visited);
std::string explored_text(int done);  // "2/4 explored"

// ---------------------------------------------------------------- recent activity

inline constexpr std::size_t HOME_ACTIVITY_ROWS = 6;
// The newest entries, newest first.
std::vector<shell::ActivityEntry> recent_activity(const shell::ActivityLog& log);

}  // namespace quarvel::pages
