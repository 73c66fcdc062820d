#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "platform/native.h"
#include "../metrics_contract.h"

namespace quarvel::platform {
namespace {

TEST(HostMetrics, ReadsThisMachinePlausiblyAndNeverCleansItsMemory) {
    auto metrics = make_native_metrics();
    testing::expect_plausible_readings(*metrics);

    const auto ids = metrics->process_ids();
    EXPECT_NE(std::find(ids.begin(), ids.end(), static_cast<std::uint32_t>(getpid())), ids.end());
    const auto interfaces = metrics->interfaces();
    EXPECT_TRUE(std::any_of(interfaces.begin(), interfaces.end(), [](const NetInterface& i) { return i.loopback; }));
    EXPECT_FALSE(metrics->trim_working_set(static_cast<std::uint32_t>(getpid())));
    EXPECT_FALSE(metrics->purge_standby_list());
}

}  // namespace
}  // namespace quarvel::platform
