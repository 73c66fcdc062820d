#pragma once

// The one-shot network tools: flushing the DNS cache, releasing and renewing the IP
// address, one ping, and naming the active adapter. Each blocks for up to a few
// seconds: run them on worker threads.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace quarvel::network {

using platform::Result;

// `ipconfig /flushdns`, its answer unchanged.
Result flush_dns_cache();
// Release, then renew whatever the release gave; ok only when both succeeded.
Result renew_ip_address();

// A public host that answers ICMP echo; the Networking page names it.
inline constexpr const char* DEFAULT_PING_HOST = "google.com";

// Host names resolved for pinging, each kept for PING_TARGET_LIFETIME so that a ping
// measures the connection and not a name lookup. Any thread; the lock is never held
// during a lookup.
class PingTargets {
public:
    static constexpr std::chrono::seconds PING_TARGET_LIFETIME{600};

    // The address to ping: a fresh stored one, else a new lookup (stored on success),
    // else the host text itself (stored never).
    std::string resolve(const std::string& host);

private:
    struct Target {
        std::string address;
        std::chrono::steady_clock::time_point looked_up;
    };
    std::mutex mutex_;
    std::map<std::string, Target, std::less<>> targets_;
};

// The process-wide cache every ping uses.
PingTargets& ping_targets();

// The round-trip time of one echo in milliseconds, or nothing (no answer, no time).
std::optional<double> ping_host(const std::string& host = DEFAULT_PING_HOST);
std::optional<double> ping_host(const std::string& host, PingTargets& targets);

// The time a ping printed: the number after "=" or "<" that "ms" follows; failing
// that, on the reply line (the one with the TTL), the number of the field before the
// TTL, whatever the words and the unit are written in ("время=14мс").
std::optional<double> ping_time(std::string_view output);

struct PrimaryAdapter {
    std::optional<std::string> description;  // the card's own name
    std::optional<std::string> status;       // such as "Up"
};
// The first connected adapter; nothing off Windows or when none is connected.
PrimaryAdapter detect_primary_adapter();

}  // namespace quarvel::network
