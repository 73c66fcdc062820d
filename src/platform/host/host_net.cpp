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
};

}  // namespace

std::shared_ptr<Net> make_native_net() { return std::make_shared<NativeNet>(); }

}  // namespace quarvel::platform
