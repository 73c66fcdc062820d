#include <sys/resource.h>

#include <gtest/gtest.h>

#include "platform/loopback_server.h"
#include "platform/platform.h"
#include "platform/sim/sim_discord.h"
#include "platform/sim/sim_pc.h"

namespace quarvel::platform {
namespace {

// Leaves this process no room for one more descriptor while it lives.
class NoDescriptorsLeft {
public:
    NoDescriptorsLeft() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit none = saved_;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_NOFILE, &none);
    }
    ~NoDescriptorsLeft() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    NoDescriptorsLeft(const NoDescriptorsLeft&) = delete;
    NoDescriptorsLeft& operator=(const NoDescriptorsLeft&) = delete;

private:
    rlimit saved_{};
};

// A system that cannot give a server its socket or serving loop refuses it with
// its reason, as for a taken port; nothing raises, and a simulated provider that
// could not start is simply not there.
TEST(OutOfDescriptors, ServersAreRefusedWithTheReason) {
    const auto pc = sim::SimPc::create({.default_machine = false});
    ScopedSystem guard(pc->system());
    std::string error;
    std::unique_ptr<LoopbackServer> server;
    std::unique_ptr<sim::SimDiscord> provider;
    {
        NoDescriptorsLeft limit;
        EXPECT_NO_THROW(server = LoopbackServer::start(0, [](const ServerRequest&) { return ServerAnswer{}; }, error));
        EXPECT_NO_THROW(provider = sim::SimDiscord::start(*pc));
    }
    EXPECT_FALSE(server);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(provider);
}

}  // namespace
}  // namespace quarvel::platform
