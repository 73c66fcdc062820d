// The network-stack reset judges each step by what it printed.

#include "sim_machine.h"
#include "tweaks/tweak_actions.h"

namespace quarvel::tweaks {
namespace {

using testing::SimMachine;

const platform::Args WINSOCK{"netsh", "winsock", "reset"};
const platform::Args IPV4{"netsh", "int", "ip", "reset"};
const platform::Args IPV6{"netsh", "int", "ipv6", "reset"};

using NetworkReset = SimMachine;

TEST_F(NetworkReset, ResetsAllThreeOnTheSimulatedPc) {
    EXPECT_EQ(reset_network_stack(),
              (Result{true, "Reset Winsock catalog, IPv4 stack, IPv6 stack. Restart your PC to finish."}));
    EXPECT_EQ(pc->state()["network"]["reset_pending"], (nlohmann::ordered_json{"winsock", "ipv4", "ipv6"}));
}

TEST_F(NetworkReset, WithoutRightsNothingIsDone) {
    pc->set_elevated(false);
    EXPECT_EQ(reset_network_stack(), (Result{false, platform::NEEDS_ADMIN}));
}

TEST_F(NetworkReset, VerdictRules) {
    const CommandAnswer done{0, "Sucessfully reset the Winsock Catalog."};
    const struct {
        const char* name;
        CommandAnswer ipv4;
        Result result;
    } cases[] = {
        {"denied", {1, "Resetting Global, OK!\nAccess is denied.\n"},
         {false, "Reset Winsock catalog, IPv6 stack, but IPv4 stack failed. Restart and try again."}},
        {"non-zero exit that asks for a restart", {1, "Restart the computer to complete this action."},
         {true, "Reset Winsock catalog, IPv4 stack, IPv6 stack. Restart your PC to finish."}},
        {"success that needs elevation", {0, "The requested operation requires elevation (Run as administrator)."},
         {false, "Reset Winsock catalog, IPv6 stack, but IPv4 stack failed. Restart and try again."}},
        {"administrator wins over restart", {0, "Run as administrator and restart"},
         {false, "Reset Winsock catalog, IPv6 stack, but IPv4 stack failed. Restart and try again."}},
        {"silent failure", {1, ""},
         {false, "Reset Winsock catalog, IPv6 stack, but IPv4 stack failed. Restart and try again."}},
        {"silent success", {0, ""},
         {true, "Reset Winsock catalog, IPv4 stack, IPv6 stack. Restart your PC to finish."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pc->answer(WINSOCK, done);
        pc->answer(IPV4, c.ipv4);
        pc->answer(IPV6, {0, "Restart the computer to complete this action."});
        EXPECT_EQ(reset_network_stack(), c.result);
    }
}

TEST_F(NetworkReset, EveryStepRunsWhateverTheEarlierOnesGave) {
    pc->answer(WINSOCK, {1, "Access is denied."});
    pc->answer(IPV4, {1, "failed"});
    pc->answer(IPV6, {0, ""});
    EXPECT_EQ(reset_network_stack(),
              (Result{false, "Reset IPv6 stack, but Winsock catalog, IPv4 stack failed. Restart and try again."}));
    pc->answer(IPV6, {1, ""});
    EXPECT_EQ(reset_network_stack(), (Result{false, platform::NEEDS_ADMIN}));
}

}  // namespace
}  // namespace quarvel::tweaks
