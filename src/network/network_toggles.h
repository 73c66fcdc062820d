#pragma once

// The reversible network tweaks, in the order the Networking page and revert-all walk
// them. Each row pairs a live check with a setter that applies (enable = true) or
// reverts (enable = false). Every check and setter blocks, some for seconds: callers
// run them on worker threads (the non-`slow` check may run on the UI thread). Off
// Windows every check reads false and every setter answers (false, "Windows only.")
// without touching anything. Recording a row as applied is the caller's job.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "tweaks/tweak_footprint.h"

namespace quarvel::network {

using platform::Result;

struct NetworkToggle {
    std::string key;  // the applied-state key is "net:" + key
    std::string title;
    std::string description;
    std::function<bool()> is_enabled;
    std::function<Result(bool enable)> set_enabled;
    bool slow = false;  // is_enabled starts a tool or walks every interface key
    // What the setter touches: "applied" is enable = true, "reverted" enable = false.
    tweaks::TweakFootprint touches;
};

// Read-only after start; do not read it from another static initializer.
extern const std::vector<NetworkToggle> NETWORK_TOGGLES;

// The row with this key, or nullptr.
const NetworkToggle* find_network_toggle(std::string_view key);

// ---- the rows' operations
bool nagle_is_disabled();
Result set_nagle_disabled(bool enable);
bool tcp_is_optimized();
Result set_tcp_optimized(bool enable);
bool adapters_are_optimized();
Result set_adapters_optimized(bool enable);
bool throttle_is_disabled();
Result set_throttle_disabled(bool enable);
bool dns_is_cloudflare();
Result set_dns_cloudflare(bool enable);

// ---- their steps
inline constexpr const char* TCPIP_INTERFACES_PATH = R"(SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces)";
inline constexpr const char* NETWORK_THROTTLE_PATH =
    R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile)";

struct InterfaceKeys {
    std::vector<std::string> paths;  // full paths under TCPIP_INTERFACES_PATH, in registry order
    bool refused = false;            // the base key may not be read
};
InterfaceKeys iter_tcpip_interface_keys();
// The connection names (such as "Ethernet" or "Wi-Fi") of the interfaces that are
// up, loopback left out; empty when the list cannot be read.
std::vector<std::string> up_adapter_names();
// One adapter's DNS: Cloudflare (enable) or back to DHCP. The name is one argument.
Result set_dns_with_netsh(const std::string& adapter, bool enable);

}  // namespace quarvel::network
