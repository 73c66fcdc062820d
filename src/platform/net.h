#pragma once

// The network behind the seam: a TCP connect with a time-out (the benchmark's ping,
// which needs no administrator rights, unlike ICMP).

#include <chrono>
#include <cstdint>
#include <string>

namespace quarvel::platform {

class Net {
public:
    virtual ~Net() = default;
    // True when a TCP connection to the IPv4 address and port was made within the
    // time-out; it is closed at once. Blocks for as long as the attempt takes.
    virtual bool tcp_connect(const std::string& ipv4, std::uint16_t port, std::chrono::milliseconds timeout) = 0;
};

// Forwards to the installed System's Net; false without one.
bool tcp_connect(const std::string& ipv4, std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace quarvel::platform
