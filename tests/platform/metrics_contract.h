#pragma once

// What every implementation of the metrics must give on a working machine: readings
// inside their ranges, the figures consistent with each other, names filled in.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/metrics.h"

namespace quarvel::platform::testing {

inline void expect_plausible_readings(Metrics& metrics) {
    auto sampler = metrics.cpu_sampler();
    for (int i = 0; i < 2; ++i) {
        const double cpu = sampler->since_last();
        EXPECT_GE(cpu, 0.0);
        EXPECT_LE(cpu, 100.0);
    }

    const auto memory = metrics.memory();
    ASSERT_TRUE(memory);
    EXPECT_GT(memory->total, 0u);
    EXPECT_LE(memory->available, memory->total);
    EXPECT_EQ(memory->used, memory->total - memory->available);
    EXPECT_GE(memory->percent, 0.0);
    EXPECT_LE(memory->percent, 100.0);

    const CoreCounts cores = metrics.cores();
    EXPECT_GE(cores.logical, 1);
    EXPECT_LE(cores.physical, cores.logical);

    const auto partitions = metrics.partitions();
    ASSERT_FALSE(partitions.empty());
    bool one_read = false;
    for (const Partition& p : partitions) {
        SCOPED_TRACE(p.device);
        EXPECT_FALSE(p.device.empty());
        if (auto usage = metrics.disk_usage(p.mountpoint)) {
            one_read = true;
            EXPECT_GT(usage->total, 0u);
            EXPECT_LE(usage->free, usage->total);
            EXPECT_GE(usage->percent, 0.0);
            EXPECT_LE(usage->percent, 100.0);
        }
    }
    EXPECT_TRUE(one_read);

    EXPECT_FALSE(metrics.process_ids().empty());

    const OsIdentity os = metrics.os_identity();
    EXPECT_FALSE(os.os_name.empty());
    EXPECT_FALSE(os.os_version.empty());
    EXPECT_FALSE(os.architecture.empty());
    EXPECT_FALSE(os.hostname.empty());

    const auto boot = metrics.boot_time();
    ASSERT_TRUE(boot);
    EXPECT_LT(*boot, std::chrono::system_clock::now() + std::chrono::hours(24 * 365));

    for (const NetInterface& i : metrics.interfaces()) EXPECT_FALSE(i.alias.empty());
}

}  // namespace quarvel::platform::testing
