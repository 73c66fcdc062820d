// The network on a POSIX host.

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <array>

#include "platform/native.h"
#include "platform/net.h"
#include "platform/tcp_probe.h"

namespace quarvel::platform {

namespace {

class NativeNet final : public Net {
public:
    bool tcp_connect(const std::string& ipv4, std::uint16_t port, std::chrono::milliseconds timeout) override {
        return native_tcp_connect(ipv4, port, timeout);
    }

    std::optional<std::string> resolve_ipv4(const std::string& host) override {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
        std::optional<std::string> address;
        for (const addrinfo* entry = found; entry && !address; entry = entry->ai_next) {
            if (entry->ai_family != AF_INET || entry->ai_addr == nullptr) continue;
            const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            std::array<char, INET_ADDRSTRLEN> text{};
            if (::inet_ntop(AF_INET, &ipv4->sin_addr, text.data(), text.size()) != nullptr) address = text.data();
        }
        ::freeaddrinfo(found);
        return address;
    }
};

}  // namespace

std::shared_ptr<Net> make_native_net() { return std::make_shared<NativeNet>(); }

}  // namespace quarvel::platform
