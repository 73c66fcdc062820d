// This host has no NVIDIA driver library: the worker says so.

#include <gtest/gtest.h>

#include "graphics/nvapi_worker.h"
#include "platform/native.h"
#include "platform/nvapi.h"

namespace quarvel::platform {
namespace {

TEST(HostNvapi, TheWorkerReportsTheLibraryMissing) {
    const auto nvapi = make_native_nvapi();
    EXPECT_EQ(graphics::nvapi_worker_run(*nvapi, 0x00A879CF, "apply", 0x08416747, "vsyncmode"),
              "ERR|nvapi64.dll not found \xE2\x80\x94 is the NVIDIA driver installed?");
}

}  // namespace
}  // namespace quarvel::platform
