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

}  // namespace
}  // namespace quarvel::shell
