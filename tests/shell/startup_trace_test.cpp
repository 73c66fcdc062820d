#include <gtest/gtest.h>

#include "shell/startup_trace.h"

namespace quarvel::shell {
namespace {

std::vector<std::string> names(const std::vector<TracedSpan>& spans) {
    std::vector<std::string> found;
    for (const auto& span : spans) found.push_back(span.name);
    return found;
}

// Nested phases end inner first; the trace still lists them in the order they began.
TEST(StartupTrace, ListsSpansInTheOrderTheyBeganAndPicksAStretch) {
    StartupTrace trace;
    trace.add("inner", 12, 3);
    trace.add("outer", 10, 8);
    trace.add("later", 30, 1);
    EXPECT_EQ(names(trace.spans()), (std::vector<std::string>{"outer", "inner", "later"}));
    EXPECT_EQ(names(trace.spans_between(11, 30)), (std::vector<std::string>{"inner", "later"}));
    EXPECT_TRUE(trace.spans_between(31, 40).empty());
}

TEST(StartupTrace, APhaseRecordsItsOwnTimeOnTheProcessClock) {
    const double before = startup_trace().now_ms();
    { TracedPhase phase("traced in a test"); }
    const auto spans = startup_trace().spans_between(before, startup_trace().now_ms());
    ASSERT_EQ(names(spans), std::vector<std::string>{"traced in a test"});
    EXPECT_GE(spans.front().duration_ms, 0.0);
}

// The launcher's reading is finer than the system's age, but only believed while the
// two agree: a process started later that inherited the variable has its own age.
TEST(StartupTrace, CountsFromTheLaunchersReadingOnlyWhileTheSystemsAgeAgrees) {
    constexpr long long NOW = 50'000'000'000;  // ns on the steady clock
    const struct {
        const char* name;
        std::optional<long long> launched_ns;
        std::optional<double> coarse_ms;
        double age_ms;
    } cases[] = {
        {"agreeing launch", NOW - 23'400'000, 20.0, 23.4},
        {"no launcher", std::nullopt, 20.0, 20.0},
        {"inherited from a start long ago", NOW - 9'000'000'000, 40.0, 40.0},
        {"a reading from after now", NOW + 1'000'000, 20.0, 20.0},
        {"no system age", NOW - 23'400'000, std::nullopt, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(process_age_ms(NOW, c.launched_ns, c.coarse_ms), c.age_ms, 1e-9);
    }
}

}  // namespace
}  // namespace quarvel::shell
