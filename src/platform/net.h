#pragma once

// The network behind the seam: a TCP connect with a time-out (the benchmark's ping,
// which needs no administrator rights, unlike ICMP) and name resolution
// (getaddrinfo on Windows, through ws2_32, and on other systems; a table of names on
// the simulated PC).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quarvel::platform {

class Net {
public:
    virtual ~Net() = default;
    // True when a TCP connection to the IPv4 address and port was made within the
    // time-out; it is closed at once. Blocks for as long as the attempt takes.
    virtual bool tcp_connect(const std::string& ipv4, std::uint16_t port, std::chrono::milliseconds timeout) = 0;
    // The first IPv4 address of a host name as dotted text; nothing when the name
    // does not resolve. Blocks for as long as the lookup takes.
    virtual std::optional<std::string> resolve_ipv4(const std::string& host) = 0;
};

// Forward to the installed System's Net; false or nothing without one. Both work
// off Windows too.
bool tcp_connect(const std::string& ipv4, std::uint16_t port, std::chrono::milliseconds timeout);
std::optional<std::string> resolve_ipv4(const std::string& host);

}  // namespace quarvel::platform
