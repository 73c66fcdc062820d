#include "platform/sim/sim_network.h"

#include <array>
#include <atomic>
#include <string_view>
#include <thread>

#include "platform/native.h"

namespace quarvel::platform::sim {

namespace {

struct Answerer {
    std::string_view ipv4;
    std::chrono::microseconds round_trip;
};
// Resolvers a few hops away from a wired gaming PC.
constexpr std::array<Answerer, 2> ANSWERERS{{
    {"1.1.1.1", std::chrono::microseconds(11'400)},
    {"8.8.8.8", std::chrono::microseconds(14'200)},
}};

class SimNet final : public Net {
public:
    explicit SimNet(std::shared_ptr<SimPc> pc) : pc_(std::move(pc)), native_(make_native_net()) {}

    bool tcp_connect(const std::string& ipv4, std::uint16_t port, std::chrono::milliseconds timeout) override {
        if (ipv4.starts_with("127.")) return native_->tcp_connect(ipv4, port, timeout);
        for (const Answerer& answerer : ANSWERERS) {
            if (answerer.ipv4 != ipv4 || port != 443) continue;
            // A little jitter from attempt to attempt, as a real round trip has.
            const auto jitter = std::chrono::microseconds((attempts_.fetch_add(1) * 7919) % 1800);
            const auto wait = answerer.round_trip + jitter;
            if (wait > timeout) break;
            std::this_thread::sleep_for(wait);
            return true;
        }
        std::this_thread::sleep_for(timeout);
        return false;
    }

private:
    std::shared_ptr<SimPc> pc_;
    std::shared_ptr<Net> native_;
    std::atomic<unsigned> attempts_{0};
};

}  // namespace

std::shared_ptr<Net> make_sim_net(std::shared_ptr<SimPc> pc) { return std::make_shared<SimNet>(std::move(pc)); }

}  // namespace quarvel::platform::sim
