#include "platform/sim/sim_metrics.h"

#include <gtest/gtest.h>

#include "metrics_contract.h"
#include "platform/platform.h"

namespace quarvel::platform::sim {
namespace {

using namespace std::chrono_literals;

struct Gamer {
    std::shared_ptr<SimPc> pc = SimPc::create();
    ScopedSystem guard{pc->system()};
};

TEST(SimMetrics, TheGamingPcReadsLikeAWorkingMachine) {
    Gamer m;
    testing::expect_plausible_readings(metrics());
    const OsIdentity os = metrics().os_identity();
    EXPECT_EQ(os.os_version, "10.0.22631");
    EXPECT_EQ(os.hostname, "BATTLESTATION");
    // The empty optical drive is listed but cannot be read.
    const auto partitions = metrics().partitions();
    ASSERT_FALSE(partitions.empty());
    EXPECT_EQ(partitions.front().device, "C:\\");
    EXPECT_FALSE(metrics().disk_usage(partitions.back().mountpoint));
}

TEST(SimMetrics, LoadMovesWithTheClockUntilATestPinsIt) {
    Gamer m;
    auto sampler = metrics().cpu_sampler();
    const double first = sampler->since_last();
    const double memory_first = metrics().memory()->percent;
    m.pc->advance(4s);
    EXPECT_NE(sampler->since_last(), first);
    m.pc->advance(20s);
    EXPECT_NE(metrics().memory()->percent, memory_first);

    pin_cpu_percent(*m.pc, 73.4);
    pin_memory(*m.pc, 16ULL << 30, 75.0);
    m.pc->advance(4s);
    EXPECT_DOUBLE_EQ(sampler->since_last(), 73.4);
    EXPECT_DOUBLE_EQ(cpu_percent_over(500ms), 73.4);
    EXPECT_DOUBLE_EQ(metrics().memory()->percent, 75.0);
}

TEST(SimMetrics, TheCleanUpFreesMemoryThatDriftsBackIntoUse) {
    Gamer m;
    pin_memory(*m.pc, 16ULL << 30, 60.0);
    const auto before = metrics().memory()->available;
    m.pc->set_elevated(false);
    std::size_t trimmed = 0;
    for (std::uint32_t pid : metrics().process_ids()) trimmed += metrics().trim_working_set(pid);
    // Idle, System and the indexer running as SYSTEM do not open for a user.
    EXPECT_EQ(trimmed, metrics().process_ids().size() - 3);
    EXPECT_FALSE(metrics().purge_standby_list());
    const auto trimmed_available = metrics().memory()->available;
    EXPECT_GT(trimmed_available, before);

    m.pc->set_elevated(true);
    EXPECT_TRUE(metrics().purge_standby_list());
    EXPECT_GT(metrics().memory()->available, trimmed_available);
    m.pc->advance(10min);
    EXPECT_EQ(metrics().memory()->available, before);
}

TEST(SimMetrics, InterfacesCountTrafficOnlyWhileUp) {
    Gamer m;
    const auto at_first = metrics().interfaces();
    m.pc->advance(1min);
    const auto later = metrics().interfaces();
    ASSERT_EQ(at_first.size(), later.size());
    for (std::size_t i = 0; i < later.size(); ++i) {
        SCOPED_TRACE(later[i].alias);
        if (later[i].up && !later[i].loopback) {
            EXPECT_GT(later[i].bytes_received, at_first[i].bytes_received);
        } else {
            EXPECT_EQ(later[i].bytes_received, at_first[i].bytes_received);
        }
    }
}

TEST(SimTools, TheFileCheckPrintsItsProgressInPiecesAndAStopEndsItThere) {
    Gamer m;
    set_sfc_length(*m.pc, 1300ms);
    std::string bytes;
    const ProcessExit done = run_streaming({"sfc", "/scannow"}, [&](std::string_view chunk) { bytes.append(chunk); }, 30);
    EXPECT_EQ(done.exit_code, 0);
    ASSERT_GT(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");  // UTF-16 with its BOM, as Windows' tools write to a pipe
    EXPECT_NE(bytes.find(std::string("%\0", 2)), std::string::npos);

    std::stop_source stop;
    std::size_t pieces = 0;
    bytes.clear();
    const ProcessExit stopped = run_streaming(
        {"sfc", "/scannow"},
        [&](std::string_view chunk) {
            bytes.append(chunk);
            if (++pieces == 3) stop.request_stop();
        },
        30, stop.get_token());
    EXPECT_TRUE(stopped.timed_out);
    EXPECT_EQ(stopped.error, "sfc was stopped.");
    EXPECT_EQ(pieces, 3u);
    EXPECT_EQ(bytes.find(std::string("v\0i\0o\0l\0", 8)), std::string::npos);  // no verdict
}

}  // namespace
}  // namespace quarvel::platform::sim
