#include "platform/net.h"

#include "platform/system.h"

namespace quarvel::platform {

bool tcp_connect(const std::string& ipv4, std::uint16_t port, std::chrono::milliseconds timeout) {
    const auto& net = current().net;
    return net && !ipv4.empty() && net->tcp_connect(ipv4, port, timeout);
}

std::optional<std::string> resolve_ipv4(const std::string& host) {
    const auto& net = current().net;
    if (!net || host.empty()) return std::nullopt;
    return net->resolve_ipv4(host);
}

}  // namespace quarvel::platform
