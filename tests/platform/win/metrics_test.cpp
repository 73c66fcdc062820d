#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "platform/native.h"
#include "../metrics_contract.h"
#include "win_test_support.h"

namespace quarvel::platform {
namespace {

TEST(Win32Metrics, ReadsThisMachinePlausibly) {
    auto metrics = make_native_metrics();
    testing::expect_plausible_readings(*metrics);

    const OsIdentity os = metrics->os_identity();
    EXPECT_EQ(os.os_name, "Windows");
    EXPECT_TRUE(std::regex_match(os.os_version, std::regex(R"(\d+\.\d+\.\d+)"))) << os.os_version;
    const auto ids = metrics->process_ids();
    EXPECT_NE(std::find(ids.begin(), ids.end(), GetCurrentProcessId()), ids.end());
    const auto partitions = metrics->partitions();
    EXPECT_TRUE(std::any_of(partitions.begin(), partitions.end(), [](const Partition& p) { return p.device == "C:\\"; }));
    EXPECT_FALSE(metrics->disk_usage("Q:\\no such drive\\"));
}

TEST(Win32Metrics, TrimsAProcessItCanOpenAndSkipsOneThatIsNotThere) {
    auto metrics = make_native_metrics();
    EXPECT_TRUE(metrics->trim_working_set(GetCurrentProcessId()));
    EXPECT_FALSE(metrics->trim_working_set(0xFFFFFFF0u));
    // Whether the purge is allowed depends on the machine; it must answer either way.
    (void)metrics->purge_standby_list();
}

}  // namespace
}  // namespace quarvel::platform
