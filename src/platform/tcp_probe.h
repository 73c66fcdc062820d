#pragma once

// A real TCP connect to an IPv4 address, closed at once: the native Net's connect,
// and the simulated PC's for loopback targets (the test servers of this process).

#include <chrono>
#include <cstdint>
#include <string>

namespace quarvel::platform {

// True when the connection was made within the time-out. A malformed address is
// false, as an unreachable one is.
bool native_tcp_connect(const std::string& ipv4, std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace quarvel::platform
