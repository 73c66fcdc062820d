// The five network tweaks on the simulated PC, and the rules each check and setter
// applies to what Windows answers.

#include <algorithm>

#include "../tweaks/sim_machine.h"
#include "network/network_toggles.h"
#include "platform/sim/sim_metrics.h"

namespace quarvel::network {
namespace {

using platform::Args;
using platform::Hive;
using platform::NEEDS_ADMIN;
using platform::RegType;
using platform::RegValue;
using platform::sim::CommandAnswer;
using tweaks::testing::SimMachine;

std::size_t runs_of(const std::vector<Args>& log, const Args& command) {
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), command));
}

bool ran_script_with(const std::vector<Args>& log, const std::string& needle) {
    return std::any_of(log.begin(), log.end(), [&](const Args& args) {
        return !args.empty() && args.back().find(needle) != std::string::npos;
    });
}

// ---------------------------------------------------------------- every row

class EveryNetworkToggle : public SimMachine, public ::testing::WithParamInterface<std::size_t> {
protected:
    const NetworkToggle& toggle = NETWORK_TOGGLES[GetParam()];
};

TEST_P(EveryNetworkToggle, SwitchesBothWaysWithItsCheckFollowing) {
    EXPECT_FALSE(toggle.is_enabled()) << "a fresh machine already has it";
    const Result applied = toggle.set_enabled(true);
    EXPECT_TRUE(applied.ok) << applied.message;
    EXPECT_TRUE(toggle.is_enabled());
    const Result reverted = toggle.set_enabled(false);
    EXPECT_TRUE(reverted.ok) << reverted.message;
    EXPECT_FALSE(toggle.is_enabled());
}

TEST_P(EveryNetworkToggle, TouchesNothingOffWindows) {
    auto elsewhere = pc->system();
    elsewhere->windows = false;
    platform::ScopedSystem off_windows(elsewhere);
    pc->clear_command_log();
    EXPECT_FALSE(toggle.is_enabled());
    EXPECT_EQ(toggle.set_enabled(true), (Result{false, platform::WINDOWS_ONLY}));
    EXPECT_EQ(toggle.set_enabled(false), (Result{false, platform::WINDOWS_ONLY}));
    EXPECT_TRUE(pc->command_log().empty());
    EXPECT_EQ(pc->value(Hive::HKLM, NETWORK_THROTTLE_PATH, "NetworkThrottlingIndex")->value,
              RegValue(std::uint64_t{10}));
}

INSTANTIATE_TEST_SUITE_P(Rows, EveryNetworkToggle, ::testing::Range<std::size_t>(0, NETWORK_TOGGLES.size()),
                         [](const auto& info) { return NETWORK_TOGGLES[info.param].key; });

TEST(NetworkToggles, OnlyTheThrottleCheckMayRunOnTheUiThread) {
    for (const NetworkToggle& toggle : NETWORK_TOGGLES) {
        SCOPED_TRACE(toggle.key);
        EXPECT_EQ(toggle.slow, toggle.key != "throttle");
    }
}

// ---------------------------------------------------------------- Nagle

class Nagle : public SimMachine {
protected:
    std::vector<std::string> interfaces = iter_tcpip_interface_keys().paths;

    void set_ack(std::size_t index, RegType type, RegValue value) {
        pc->set_value(Hive::HKLM, interfaces.at(index), "TcpAckFrequency", type, std::move(value));
    }
};

TEST_F(Nagle, CheckIsTrueAsSoonAsOneInterfaceAcksEveryPacket) {
    ASSERT_EQ(interfaces.size(), 3u);
    EXPECT_FALSE(nagle_is_disabled()) << "no interface has the value";
    for (std::size_t i = 0; i < 3; ++i) set_ack(i, RegType::Dword, std::uint64_t{2});
    EXPECT_FALSE(nagle_is_disabled()) << "2 everywhere";
    set_ack(1, RegType::Sz, std::string("1"));
    EXPECT_FALSE(nagle_is_disabled()) << "the text \"1\" is not the number";
    set_ack(2, RegType::Dword, std::uint64_t{1});
    EXPECT_TRUE(nagle_is_disabled());
}

TEST_F(Nagle, SetterWritesAndDeletesBothValuesOnEveryInterface) {
    EXPECT_EQ(set_nagle_disabled(true), (Result{true, "Disabled Nagle's algorithm on 3 interface(s)."}));
    for (const auto& path : interfaces) {
        EXPECT_EQ(pc->value(Hive::HKLM, path, "TcpAckFrequency")->value, RegValue(std::uint64_t{1}));
        EXPECT_EQ(pc->value(Hive::HKLM, path, "TCPNoDelay")->type, RegType::Dword);
    }
    EXPECT_EQ(set_nagle_disabled(false), (Result{true, "Restored Nagle's algorithm on 3 interface(s)."}));
    EXPECT_EQ(set_nagle_disabled(false), (Result{true, "Restored Nagle's algorithm on 3 interface(s)."}))
        << "values already gone are no error";
    for (const auto& path : interfaces) {
        EXPECT_FALSE(pc->value(Hive::HKLM, path, "TcpAckFrequency"));
        EXPECT_FALSE(pc->value(Hive::HKLM, path, "TCPNoDelay"));
    }
}

TEST_F(Nagle, WithNoInterfaceKeysNothingIsFound) {
    pc->remove_key(Hive::HKLM, TCPIP_INTERFACES_PATH);
    EXPECT_EQ(set_nagle_disabled(true), (Result{false, "No network interfaces found."}));
    EXPECT_FALSE(pc->key_exists(Hive::HKLM, TCPIP_INTERFACES_PATH)) << "nothing is created";
    EXPECT_FALSE(nagle_is_disabled());
}

TEST_F(Nagle, ARefusalMidwayEndsTheWalkWithTheAdministratorHint) {
    pc->refuse_access(Hive::HKLM, interfaces[1]);
    EXPECT_EQ(set_nagle_disabled(true), (Result{false, NEEDS_ADMIN}));
    EXPECT_TRUE(pc->value(Hive::HKLM, interfaces[0], "TcpAckFrequency")) << "written before the refusal";
    EXPECT_FALSE(pc->value(Hive::HKLM, interfaces[2], "TcpAckFrequency")) << "the walk ended";
}

TEST_F(Nagle, ARefusedBaseKeyOrNoRightsGiveTheAdministratorHint) {
    pc->set_elevated(false);
    EXPECT_EQ(set_nagle_disabled(true), (Result{false, NEEDS_ADMIN}));
    EXPECT_EQ(set_nagle_disabled(false), (Result{false, NEEDS_ADMIN}));
    pc->set_elevated(true);
    pc->refuse_access(Hive::HKLM, TCPIP_INTERFACES_PATH);
    EXPECT_EQ(set_nagle_disabled(true), (Result{false, NEEDS_ADMIN}));
    EXPECT_FALSE(nagle_is_disabled());
}

// ---------------------------------------------------------------- TCP

const Args SHOW_SUPPLEMENTAL{"netsh", "int", "tcp", "show", "supplemental"};
const Args SHOW_GLOBAL{"netsh", "int", "tcp", "show", "global"};
const Args AUTOTUNING{"netsh", "int", "tcp", "set", "global", "autotuninglevel=normal"};
const Args PROVIDER_CTCP{"netsh", "int", "tcp", "set", "supplemental", "template=internet", "congestionprovider=ctcp"};
const Args OLDER_CTCP{"netsh", "int", "tcp", "set", "global", "congestionprovider=ctcp"};

using Tcp = SimMachine;

TEST_F(Tcp, CheckReadsTheProviderAsAWholeWordInEitherOutput) {
    const struct {
        const char* name;
        CommandAnswer supplemental;
        CommandAnswer global;
        bool optimized;
    } cases[] = {
        {"supplemental names ctcp", {0, "Congestion Control Provider         : CTCP\n"}, {0, ""}, true},
        {"dctcp is another provider", {0, "Congestion Control Provider         : dctcp\n"},
         {0, "Add-On Congestion Control Provider  : dctcp\n"}, false},
        {"global names it after the word congestion", {0, "Congestion Control Provider         : cubic\n"},
         {0, "Receive Window Auto-Tuning Level    : normal\nAdd-On Congestion Control Provider  : ctcp\n"}, true},
        {"ctcp only before congestion", {0, "cubic"}, {0, "ctcp\nAdd-On Congestion Control Provider  : default\n"},
         false},
        {"a failed supplemental falls back to global", {1, "ctcp"},
         {0, "Add-On Congestion Control Provider  : ctcp\n"}, true},
        {"a failed global reads false", {1, "ctcp"}, {1, "congestion ctcp"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pc->answer(SHOW_SUPPLEMENTAL, c.supplemental);
        pc->answer(SHOW_GLOBAL, c.global);
        EXPECT_EQ(tcp_is_optimized(), c.optimized);
    }
}

TEST_F(Tcp, SetterRetriesEachCommandAndFallsBackToTheOlderForm) {
    const struct {
        const char* name;
        std::vector<CommandAnswer> provider;  // the first, then the retry
        CommandAnswer older;
        Result result;
    } cases[] = {
        {"older form succeeds", {{1, "The parameter is incorrect."}, {1, "The parameter is incorrect."}}, {0, "Ok."},
         {true, "Applied TCP tuning (CTCP, auto-tuning normal)."}},
        {"retry succeeds", {{1, "busy"}, {0, "Ok."}}, {1, "unused"},
         {true, "Applied TCP tuning (CTCP, auto-tuning normal)."}},
        {"access is denied", {{1, "x"}, {1, "x"}}, {1, "Access is denied."}, {false, NEEDS_ADMIN}},
        {"a wrong parameter is told as it is", {{1, "x"}, {1, "x"}}, {1, "The parameter is incorrect."},
         {false, "The parameter is incorrect."}},
        {"a silent failure", {{1, ""}, {1, ""}}, {1, ""}, {false, "congestion provider could not be set"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto calls = std::make_shared<std::size_t>(0);
        pc->handle("netsh", [&c, calls](const Args& args) -> std::optional<CommandAnswer> {
            if (args != PROVIDER_CTCP) return std::nullopt;
            return c.provider[std::min((*calls)++, c.provider.size() - 1)];
        });
        pc->answer(OLDER_CTCP, c.older);
        pc->clear_command_log();
        EXPECT_EQ(set_tcp_optimized(true), c.result);
        const auto log = pc->command_log();
        EXPECT_EQ(runs_of(log, AUTOTUNING), 1u);
        EXPECT_EQ(runs_of(log, OLDER_CTCP), c.provider.back().exit_code == 0 ? 0u : 1u);
    }
}

TEST_F(Tcp, AutoTuningIsRetriedOnceAndBothProblemsAreJoined) {
    pc->answer(AUTOTUNING, {1, ""});
    pc->answer(PROVIDER_CTCP, {1, ""});
    pc->answer(OLDER_CTCP, {1, ""});
    EXPECT_EQ(set_tcp_optimized(true),
              (Result{false, "auto-tuning could not be set congestion provider could not be set"}));
    EXPECT_EQ(runs_of(pc->command_log(), AUTOTUNING), 2u);
}

TEST_F(Tcp, WithoutRightsTheHintIsGiven) {
    pc->set_elevated(false);
    EXPECT_EQ(set_tcp_optimized(true), (Result{false, NEEDS_ADMIN}));
    EXPECT_FALSE(tcp_is_optimized());
}

// ---------------------------------------------------------------- adapters

using Adapters = SimMachine;

TEST_F(Adapters, CheckIsTrueOnlyWhenNoConnectedAdapterOffloads) {
    const struct {
        CommandAnswer answer;
        bool optimized;
    } cases[] = {
        {{0, "none\n"}, false}, {{0, ""}, false},       {{0, "2\n"}, false},
        {{0, "0\n"}, true},     {{0, "WARNING: x\n 0 \n"}, true}, {{1, "0"}, false},
        {{0, "-0"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.out);
        answer_when("powershell", "Get-NetAdapterLso", c.answer);
        EXPECT_EQ(adapters_are_optimized(), c.optimized);
    }
}

TEST_F(Adapters, SetterCountsSingleSettings) {
    const std::string admin =
        "No adapter settings could be changed \xE2\x80\x94 this usually means administrator rights. Use Settings > "
        "Restart as Admin.";
    const struct {
        CommandAnswer answer;
        bool enable;
        Result result;
    } cases[] = {
        {{0, "6|0\n"}, true, {true, "Disabled offloading / power saving on 6 adapter setting(s)."}},
        {{0, "4|2\n"}, true,
         {true, "Disabled offloading / power saving on 4 adapter setting(s). (2 setting(s) not supported by your "
                "adapter)"}},
        {{0, "3|0"}, false, {true, "Restored default adapter settings on 3 adapter setting(s)."}},
        {{0, "0|6\n"}, true, {false, admin}},
        {{0, "0|0\n"}, true, {false, "No active network adapters found."}},
        {{0, ""}, true, {false, "No active network adapters found."}},
        {{0, "six|0"}, true, {false, "No active network adapters found."}},
        {{1, "", ""}, true, {false, "Could not reach the network adapters."}},
        {{1, "", "Get-NetAdapter : Access denied"}, true, {false, "Get-NetAdapter : Access denied"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.out + c.answer.err);
        answer_when("powershell", "-NetAdapterLso'", c.answer);
        EXPECT_EQ(set_adapters_optimized(c.enable), c.result);
    }
}

TEST_F(Adapters, WithoutRightsEveryCmdletFailsOnTheSimulatedPc) {
    pc->set_elevated(false);
    EXPECT_FALSE(set_adapters_optimized(true).ok);
    EXPECT_FALSE(adapters_are_optimized());
}

// ---------------------------------------------------------------- throttling

using Throttle = SimMachine;

TEST_F(Throttle, OnlyTheLargestIndexReadsAsRemoved) {
    EXPECT_FALSE(throttle_is_disabled()) << "Windows' 10";
    pc->set_value(Hive::HKLM, NETWORK_THROTTLE_PATH, "NetworkThrottlingIndex", RegType::Sz, std::string("4294967295"));
    EXPECT_FALSE(throttle_is_disabled());
    EXPECT_EQ(set_throttle_disabled(true), (Result{true, "Removed the reserved bandwidth cap for background traffic."}));
    EXPECT_TRUE(throttle_is_disabled());
    EXPECT_EQ(set_throttle_disabled(false), (Result{true, "Restored the default network throttling."}));
    EXPECT_EQ(pc->value(Hive::HKLM, NETWORK_THROTTLE_PATH, "NetworkThrottlingIndex")->value,
              RegValue(std::uint64_t{10}))
        << "written back, not deleted";
}

TEST_F(Throttle, NeverCreatesTheKeyAndARefusalStillGivesTheHint) {
    pc->remove_key(Hive::HKLM, NETWORK_THROTTLE_PATH);
    EXPECT_FALSE(throttle_is_disabled());
    const Result missing = set_throttle_disabled(true);
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.message, NEEDS_ADMIN);
    EXPECT_FALSE(pc->key_exists(Hive::HKLM, NETWORK_THROTTLE_PATH));
    pc->set_elevated(false);
    EXPECT_EQ(set_throttle_disabled(true), (Result{false, NEEDS_ADMIN}));
    EXPECT_FALSE(pc->key_exists(Hive::HKLM, NETWORK_THROTTLE_PATH));
}

// ---------------------------------------------------------------- DNS

using platform::NetInterface;

class Dns : public SimMachine {
protected:
    static Args set_static(const std::string& adapter) {
        return {"netsh", "interface", "ipv4", "set", "dnsservers", adapter, "static", "1.1.1.1", "primary",
                "validate=no"};
    }
    bool fallback_ran() const { return ran_script_with(pc->command_log(), "Set-DnsClientServerAddress"); }
};

TEST_F(Dns, OneAdapterTakingTheChangeIsEnoughAndNamesStayWhole) {
    platform::sim::set_interfaces(*pc, {{"Ethernet", true, false, 0, 0},
                                        {"Ethernet 2", true, false, 0, 0},
                                        {"Wi-Fi", false, false, 0, 0},
                                        {"Loopback Pseudo-Interface 1", true, true, 0, 0}});
    pc->state()["network"]["adapters"].push_back(
        {{"name", "Ethernet 2"}, {"description", "Intel(R) Ethernet Controller I225-V"}, {"status", "Up"}});
    EXPECT_EQ(up_adapter_names(), (std::vector<std::string>{"Ethernet", "Ethernet 2"}));
    pc->answer(set_static("Ethernet"), {1, "The filename, directory name, or volume label syntax is incorrect."});
    pc->clear_command_log();
    EXPECT_EQ(set_dns_cloudflare(true), (Result{true, "Set DNS to 1.1.1.1 / 1.0.0.1."}));
    const auto log = pc->command_log();
    EXPECT_EQ(runs_of(log, set_static("Ethernet 2")), 1u) << "a name with a blank is one argument";
    EXPECT_EQ(runs_of(log, {"netsh", "interface", "ipv4", "add", "dnsservers", "Ethernet", "1.0.0.1", "index=2",
                            "validate=no"}),
              0u)
        << "the second server only where the first was taken";
    EXPECT_FALSE(fallback_ran());
    EXPECT_TRUE(dns_is_cloudflare());

    EXPECT_EQ(set_dns_cloudflare(false), (Result{true, "Reset DNS to automatic (DHCP)."}));
    EXPECT_FALSE(dns_is_cloudflare());
}

TEST_F(Dns, WithoutConnectedAdaptersOrTakersThePowerShellFallbackRuns) {
    platform::sim::set_interfaces(*pc, {{"Loopback Pseudo-Interface 1", true, true, 0, 0}});
    EXPECT_TRUE(up_adapter_names().empty());
    EXPECT_EQ(set_dns_cloudflare(true), (Result{true, "Set DNS to 1.1.1.1 / 1.0.0.1."}));
    EXPECT_TRUE(fallback_ran());
    EXPECT_TRUE(dns_is_cloudflare());

    answer_when("powershell", "Set-DnsClientServerAddress", {1, "", ""});
    EXPECT_EQ(set_dns_cloudflare(false), (Result{false, NEEDS_ADMIN}));
    answer_when("powershell", "Set-DnsClientServerAddress", {1, "", "Set-DnsClientServerAddress : Invalid class"});
    EXPECT_EQ(set_dns_cloudflare(false), (Result{false, "Set-DnsClientServerAddress : Invalid class"}));
}

TEST_F(Dns, WithoutRightsNeitherRoadWorks) {
    pc->set_elevated(false);
    const Result refused = set_dns_cloudflare(true);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.message.find("Access denied"), std::string::npos) << refused.message;
    EXPECT_FALSE(dns_is_cloudflare());
}

}  // namespace
}  // namespace quarvel::network
