// Name resolution on this system's own resolver, without leaving the machine.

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
