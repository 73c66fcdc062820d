// The one-shot network tools: what each runs, and how a ping's time is read in the
// words of any Windows.

#include "../tweaks/sim_machine.h"
#include "network/network_tools.h"

namespace quarvel::network {
namespace {

using platform::Args;
using platform::sim::CommandAnswer;
using tweaks::testing::SimMachine;

const Args RELEASE{"ipconfig", "/release"};
const Args RENEW{"ipconfig", "/renew"};

using Tools = SimMachine;

TEST_F(Tools, FlushAndRenewWorkOnTheSimulatedPc) {
    const Result flushed = flush_dns_cache();
    EXPECT_TRUE(flushed.ok);
    EXPECT_NE(flushed.message.find("Successfully flushed the DNS Resolver Cache."), std::string::npos);
    const Result renewed = renew_ip_address();
    EXPECT_TRUE(renewed.ok);
    EXPECT_NE(renewed.message.find("IPv4 Address. . . . . . . . . . . : 192.168.1.42"), std::string::npos);
}

TEST_F(Tools, RenewRunsWhateverTheReleaseGave) {
    const struct {
        const char* name;
        CommandAnswer release;
        CommandAnswer renew;
        Result result;
    } cases[] = {
        {"release fails, renew succeeds", {1, "The operation failed."}, {0, "renewed"}, {false, "renewed"}},
        {"renew fails silently", {0, "released"}, {1, ""}, {false, "released"}},
        {"both succeed silently", {0, ""}, {0, ""}, {true, "Done."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pc->answer(RELEASE, c.release);
        pc->answer(RENEW, c.renew);
        EXPECT_EQ(renew_ip_address(), c.result);
    }
    pc->set_elevated(false);
    pc->answer(RELEASE, {1, "The requested operation requires elevation."});
    pc->answer(RENEW, {1, "The requested operation requires elevation."});
    EXPECT_EQ(renew_ip_address(), (Result{false, "The requested operation requires elevation."}));
}

TEST(PingTime, ReadsTheTimeInTheWordsOfAnyWindows) {
    const struct {
        const char* output;
        std::optional<double> ms;
    } cases[] = {
        {"Reply from 1.1.1.1: bytes=32 time<1ms TTL=57", 1.0},
        {"Reply from 1.1.1.1: bytes=32 time=14ms TTL=57", 14.0},
        {"Antwort von 1.1.1.1: Bytes=32 Zeit=14ms TTL=57", 14.0},
        {"Reply from 1.1.1.1: bytes=32 time=14,5 ms TTL=57", 14.5},
        {"64 bytes from 1.1.1.1: icmp_seq=1 ttl=57 time=14.2 ms", 14.2},
        {"\xD0\x9E\xD1\x82\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBE\xD1\x82 1.1.1.1: \xD1\x87\xD0\xB8\xD1\x81\xD0\xBB\xD0\xBE "
         "\xD0\xB1\xD0\xB0\xD0\xB9\xD1\x82=32 \xD0\xB2\xD1\x80\xD0\xB5\xD0\xBC\xD1\x8F=14\xD0\xBC\xD1\x81 TTL=57",
         14.0},
        {"\xD0\x9E\xD1\x82\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBE\xD1\x82 1.1.1.1: \xD1\x87\xD0\xB8\xD1\x81\xD0\xBB\xD0\xBE "
         "\xD0\xB1\xD0\xB0\xD0\xB9\xD1\x82=32 \xD0\xB2\xD1\x80\xD0\xB5\xD0\xBC\xD1\x8F<1\xD0\xBC\xD1\x81 TTL=57",
         1.0},
        {"Pinging 1.1.1.1 with 32 bytes of data:\nRequest timed out.\n", std::nullopt},
        {"Reply from 192.168.1.1: Destination host unreachable.", std::nullopt},
        {"Reply from 1.1.1.1: bytes=32 TTL=57", std::nullopt},
        {"bytes=32", std::nullopt},
        {"time=1.2.3ms", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(ping_time(c.output), c.ms);
    }
}

TEST_F(Tools, PingMeasuresTheResolvedAddress) {
    PingTargets targets;
    const auto ms = ping_host(DEFAULT_PING_HOST, targets);
    ASSERT_TRUE(ms);
    EXPECT_GT(*ms, 0.0);
    EXPECT_EQ(pc->command_log().back(), (Args{"ping", "-n", "1", "-w", "1500", "142.250.185.78"}));
}

TEST_F(Tools, AResolvedHostIsNotLookedUpAgainForTenMinutes) {
    PingTargets targets;
    EXPECT_EQ(targets.resolve("google.com"), "142.250.185.78");
    pc->state()["network"]["hosts"]["google.com"] = "142.250.186.14";
    pc->advance(std::chrono::seconds(599));
    EXPECT_EQ(targets.resolve("google.com"), "142.250.185.78");
    pc->advance(std::chrono::seconds(1));
    EXPECT_EQ(targets.resolve("google.com"), "142.250.186.14");
}

TEST_F(Tools, AHostThatDoesNotResolveIsPingedByNameAndNotKept) {
    PingTargets targets;
    EXPECT_FALSE(ping_host("lan-party.example", targets));
    EXPECT_EQ(pc->command_log().back(), (Args{"ping", "-n", "1", "-w", "1500", "lan-party.example"}));
    pc->state()["network"]["hosts"]["lan-party.example"] = "203.0.113.7";
    EXPECT_TRUE(ping_host("lan-party.example", targets));
    EXPECT_EQ(pc->command_log().back().back(), "203.0.113.7");
}

TEST_F(Tools, PingGivesNothingForAFailedRunOrAnOptionLikeHost) {
    PingTargets targets;
    pc->answer({"ping", "-n", "1", "-w", "1500", "142.250.185.78"},
               {1, "Pinging 142.250.185.78 with 32 bytes of data:\nRequest timed out.\n"});
    EXPECT_FALSE(ping_host("google.com", targets));
    pc->clear_command_log();
    EXPECT_FALSE(ping_host("-t", targets));
    EXPECT_TRUE(pc->command_log().empty());
}

TEST_F(Tools, PingUsesTheOtherFormOffWindows) {
    auto elsewhere = pc->system();
    elsewhere->windows = false;
    platform::ScopedSystem off_windows(elsewhere);
    PingTargets targets;
    pc->answer({"ping", "-c", "1", "-W", "2", "1.1.1.1"},
               {0, "64 bytes from 1.1.1.1: icmp_seq=1 ttl=57 time=9.87 ms\n"});
    EXPECT_EQ(ping_host("1.1.1.1", targets), 9.87);
}

TEST_F(Tools, PrimaryAdapterIsSplitAtTheFirstBar) {
    EXPECT_EQ(detect_primary_adapter().description, "Realtek PCIe 2.5GbE Family Controller");
    EXPECT_EQ(detect_primary_adapter().status, "Up");
    const struct {
        CommandAnswer answer;
        std::optional<std::string> description;
        std::optional<std::string> status;
    } cases[] = {
        {{0, "Intel(R) Ethernet I219-V|Up\n"}, "Intel(R) Ethernet I219-V", "Up"},
        {{0, "A|B|C"}, "A", "B|C"},
        {{0, "|Up"}, std::nullopt, "Up"},
        {{0, "Realtek PCIe GbE\n"}, std::nullopt, std::nullopt},
        {{1, "x|Up"}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.out);
        answer_when("powershell", "InterfaceDescription", c.answer);
        const PrimaryAdapter adapter = detect_primary_adapter();
        EXPECT_EQ(adapter.description, c.description);
        EXPECT_EQ(adapter.status, c.status);
    }
    auto elsewhere = pc->system();
    elsewhere->windows = false;
    platform::ScopedSystem off_windows(elsewhere);
    EXPECT_FALSE(detect_primary_adapter().description);
}

}  // namespace
}  // namespace quarvel::network
