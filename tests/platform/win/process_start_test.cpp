#include "platform/process_start.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace quarvel::platform {
namespace {

// The program's own folder is searched for a library named without a path until
// the search is narrowed; after it, only System32 is, so a DLL planted beside
// the executable is never picked up. (The narrowing holds for the rest of the
// process, as it does in the program.)
TEST(HardenDllSearch, LeavesTheProgramsFolderOutOfTheSearch) {
    HMODULE before = LoadLibraryW(L"quarvel_probe.dll");
    ASSERT_NE(before, nullptr) << "the probe library is not beside the test executable";
    FreeLibrary(before);

    harden_dll_search();
    HMODULE after = LoadLibraryW(L"quarvel_probe.dll");
    EXPECT_EQ(after, nullptr);
    if (after) FreeLibrary(after);
    EXPECT_NE(LoadLibraryW(L"version.dll"), nullptr) << "System32 is still searched";
}

}  // namespace
}  // namespace quarvel::platform
