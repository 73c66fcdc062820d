// The NVAPI worker against a driver library in System32 (the tests' stand-in, put
// there by scripts/wine-tests.sh): the loader, the function look-up and the setting
// record as the library reads and writes it.

#include <gtest/gtest.h>

#include "graphics/nvapi_worker.h"
#include "platform/native.h"
#include "platform/nvapi.h"

namespace quarvel::platform {
namespace {

constexpr std::uint32_t VSYNC = 0x00A879CF;

TEST(Win32Nvapi, TheWorkerWritesReadsAndRestoresThroughTheLibrary) {
    const auto nvapi = make_native_nvapi();
    EXPECT_EQ(graphics::nvapi_worker_run(*nvapi, VSYNC, "apply", 0x08416747, "vsyncmode|vertical sync"),
              "OK|Vertical Sync|138504007");
    EXPECT_EQ(graphics::nvapi_worker_run(*nvapi, VSYNC, "query", 0, ""), "OK|Vertical Sync|138504007");
    EXPECT_EQ(graphics::nvapi_worker_run(*nvapi, VSYNC, "apply", 0xFFFFFFFF, ""), "OK|Vertical Sync|4294967295");
    EXPECT_EQ(graphics::nvapi_worker_run(*nvapi, VSYNC, "revert", 0, ""), "OK|restored|-1");
    EXPECT_EQ(graphics::nvapi_worker_run(*nvapi, VSYNC, "revert", 0, ""), "OK|already-default|-1");
    EXPECT_EQ(graphics::nvapi_worker_run(*nvapi, VSYNC, "query", 0, ""), "OK|Vertical Sync|1620202130");
}

TEST(Win32Nvapi, AnIdentifierTheDriverDoesNotKnowIsFoundByTheNamesItLists) {
    const auto nvapi = make_native_nvapi();
    EXPECT_EQ(graphics::nvapi_worker_run(*nvapi, 0x20C1AAAA, "apply", 1, "ogl_thread_control|threaded optimization"),
              "OK|Threaded optimization|1");
    EXPECT_EQ(graphics::nvapi_worker_run(*nvapi, 0x20C1AAAA, "revert", 0, "threaded optimization"), "OK|restored|-1");
    EXPECT_EQ(graphics::nvapi_worker_run(*nvapi, 0x20C1AAAA, "apply", 1, "no such name"),
              "ERR|Your driver doesn't expose this setting by name \xE2\x80\x94 use 'Panel' for this one.");
}

}  // namespace
}  // namespace quarvel::platform
