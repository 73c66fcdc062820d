// Name resolution on this system's own resolver (the host's, or Win32's under
// Wine), without leaving the machine. What every Net promises is in seam_contract.h.

#include <gtest/gtest.h>

#include "platform/native.h"
#include "platform/net.h"

namespace quarvel::platform {
namespace {

TEST(NativeNet, ResolvesTheLocalHostAndAddressLiterals) {
    ScopedSystem guard{make_native_system()};
    EXPECT_EQ(resolve_ipv4("localhost"), "127.0.0.1");
    EXPECT_EQ(resolve_ipv4("127.0.0.1"), "127.0.0.1");
    EXPECT_FALSE(resolve_ipv4(""));
}

}  // namespace
}  // namespace quarvel::platform
