// The network tools of the simulated PC, answering in the shapes an English Windows 11
// prints, and failing the way it fails without administrator rights.

#include "platform/sim/sim_network.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string_view>
#include <thread>

#include "platform/native.h"
#include "platform/sim/sim_tool_text.h"

namespace quarvel::platform::sim {

namespace {

using ordered_json = nlohmann::ordered_json;

constexpr const char* INTERFACES = R"(SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces)";
constexpr const char* NEEDS_ELEVATION = "The requested operation requires elevation (Run as administrator).\n";
constexpr const char* GATEWAY = "192.168.1.1";

// ---------------------------------------------------------------- the machine's network

ordered_json& network(SimPc& pc) {
    auto& net = pc.state()["network"];
    if (!net.is_object()) net = ordered_json::object();
    return net;
}

ordered_json& adapters(SimPc& pc) {
    auto& list = network(pc)["adapters"];
    if (!list.is_array()) list = ordered_json::array();
    return list;
}

ordered_json* adapter_named(SimPc& pc, const std::string& name) {
    for (auto& adapter : adapters(pc)) {
        if (ascii_lower(adapter.value("name", "")) == ascii_lower(name)) return &adapter;
    }
    return nullptr;
}

bool is_up(const ordered_json& adapter) { return adapter.value("status", "") == "Up"; }

// Connected with an address of its own: what a name lookup or a ping needs.
bool online(SimPc& pc) {
    for (const auto& adapter : adapters(pc)) {
        if (is_up(adapter) && !adapter.value("released", false)) return true;
    }
    return false;
}

std::vector<std::string> dns_servers(const ordered_json& adapter) {
    return adapter.value("dns", std::vector<std::string>{});
}

// Windows keeps static DNS servers in the interface's own Tcpip key.
void store_dns(SimPc& pc, ordered_json& adapter, std::vector<std::string> servers) {
    std::string joined;
    for (const auto& server : servers) joined += (joined.empty() ? "" : ",") + server;
    adapter["dns"] = std::move(servers);
    const std::string guid = adapter.value("guid", "");
    if (!guid.empty()) pc.set_value(Hive::HKLM, std::string(INTERFACES) + "\\" + guid, "NameServer", RegType::Sz, joined);
}

std::vector<std::string> words_of(const Args& args) {
    std::vector<std::string> words;
    for (std::size_t i = 1; i < args.size(); ++i) words.push_back(ascii_lower(args[i]));
    return words;
}

bool is_word(const std::string& word, std::initializer_list<const char*> forms) {
    return std::any_of(forms.begin(), forms.end(), [&](const char* form) { return word == form; });
}

// ---------------------------------------------------------------- netsh int tcp

std::string setting(const std::vector<std::string>& words, const std::string& name) {
    for (const auto& word : words) {
        if (word.starts_with(name + "=")) return word.substr(name.size() + 1);
    }
    return "";
}

CommandAnswer show_supplemental(SimPc& pc) {
    const std::string provider = network(pc)["tcp"].value("provider", "cubic");
    return {0,
            "\nThe TCP global parameters\n----------------------------------------------\n"
            "Minimum RTO (msec)                  : 300\n"
            "Initial Congestion Window (MSS)     : 10\n"
            "Congestion Control Provider         : " + provider + "\n"
            "Enable Congestion Window Restart    : disabled\n"
            "Delayed Ack Timeout (msec)          : 40\n"
            "Delayed Ack Frequency               : 2\n"
            "Enable RACK                         : enabled\n"
            "Enable Tail Loss Probe              : enabled\n\n",
            ""};
}

CommandAnswer show_global(SimPc& pc) {
    const std::string autotuning = network(pc)["tcp"].value("autotuning", "normal");
    return {0,
            "Querying active state...\n\nTCP Global Parameters\n----------------------------------------------\n"
            "Receive-Side Scaling State          : enabled\n"
            "Receive Window Auto-Tuning Level    : " + autotuning + "\n"
            "Add-On Congestion Control Provider  : default\n"
            "ECN Capability                      : disabled\n"
            "RFC 1323 Timestamps                 : allowed\n"
            "Initial RTO                         : 1000\n"
            "Receive Segment Coalescing State    : enabled\n"
            "Non Sack Rtt Resiliency             : disabled\n"
            "Max SYN Retransmissions             : 4\n"
            "Fast Open                           : enabled\n"
            "Fast Open Fallback                  : enabled\n"
            "HyStart                             : enabled\n"
            "Proportional Rate Reduction         : enabled\n"
            "Pacing Profile                      : off\n\n",
            ""};
}

constexpr const char* BAD_PARAMETER = "The parameter is incorrect.\n\n";

std::optional<CommandAnswer> netsh_tcp(SimPc& pc, const std::vector<std::string>& words) {
    if (words.size() < 4 || !is_word(words[0], {"int", "interface"}) || words[1] != "tcp") return std::nullopt;
    const std::string& verb = words[2];
    const std::string& what = words[3];
    std::lock_guard guard(pc.lock());
    if (verb == "show" && what == "supplemental") return show_supplemental(pc);
    if (verb == "show" && what == "global") return show_global(pc);
    if (verb != "set" || (what != "global" && what != "supplemental")) return std::nullopt;
    if (!pc.elevated()) return CommandAnswer{1, NEEDS_ELEVATION, ""};
    auto& tcp = network(pc)["tcp"];
    if (what == "global") {
        const std::string level = setting(words, "autotuninglevel");
        // Windows 10 took the congestion provider off this command.
        if (level.empty()) {
            return CommandAnswer{1, "The syntax supplied for this command is not valid. Check help for the correct "
                                    "syntax.\n\n", ""};
        }
        if (!is_word(level, {"disabled", "highlyrestricted", "restricted", "normal", "experimental"})) {
            return CommandAnswer{1, BAD_PARAMETER, ""};
        }
        tcp["autotuning"] = level;
    } else {
        const std::string provider = setting(words, "congestionprovider");
        if (setting(words, "template") != "internet" ||
            !is_word(provider, {"default", "none", "ctcp", "dctcp", "cubic", "newreno", "bbr2"})) {
            return CommandAnswer{1, BAD_PARAMETER, ""};
        }
        tcp["provider"] = provider == "default" ? "cubic" : provider;
    }
    pc.changed();
    return CommandAnswer{0, "Ok.\n\n", ""};
}

// ---------------------------------------------------------------- netsh interface ipv4 ... dnsservers

std::optional<CommandAnswer> netsh_dns(SimPc& pc, const Args& args, const std::vector<std::string>& words) {
    if (words.size() < 5 || !is_word(words[0], {"int", "interface"}) || !is_word(words[1], {"ipv4", "ip"}) ||
        !is_word(words[2], {"set", "add"}) || !is_word(words[3], {"dnsservers", "dnsserver", "dns"})) {
        return std::nullopt;
    }
    std::lock_guard guard(pc.lock());
    if (!pc.elevated()) return CommandAnswer{1, NEEDS_ELEVATION, ""};
    ordered_json* adapter = adapter_named(pc, args[5]);
    if (adapter == nullptr) {
        return CommandAnswer{1, "The filename, directory name, or volume label syntax is incorrect.\n\n", ""};
    }
    const std::vector<std::string> rest(words.begin() + 5, words.end());
    if (words[2] == "set" && rest.size() == 1 && rest[0] == "dhcp") {
        store_dns(pc, *adapter, {});
    } else if (words[2] == "set" && rest.size() >= 2 && rest[0] == "static") {
        store_dns(pc, *adapter, {rest[1]});
    } else if (words[2] == "add" && !rest.empty()) {
        auto servers = dns_servers(*adapter);
        if (servers.empty()) return CommandAnswer{1, "The object already exists.\n\n", ""};
        servers.push_back(rest[0]);
        store_dns(pc, *adapter, std::move(servers));
    } else {
        return CommandAnswer{1, BAD_PARAMETER, ""};
    }
    pc.changed();
    return CommandAnswer{0, "", ""};
}

// Every adapter and the loopback interface, in Windows' layout: a static list on
// its first line and one more address per line under it.
std::optional<CommandAnswer> netsh_show_dns(SimPc& pc, const std::vector<std::string>& words) {
    if (words.size() != 4 || !is_word(words[0], {"int", "interface"}) || !is_word(words[1], {"ipv4", "ip"}) ||
        words[2] != "show" || !is_word(words[3], {"dnsservers", "dnsserver", "dns"})) {
        return std::nullopt;
    }
    std::lock_guard guard(pc.lock());
    const auto block = [](const std::string& name, const std::string& servers_line) {
        return "\nConfiguration for interface \"" + name + "\"\n" + servers_line +
               "    Register with which suffix:           Primary only\n";
    };
    std::string out;
    for (const auto& adapter : adapters(pc)) {
        const auto servers = dns_servers(adapter);
        std::string line;
        if (servers.empty()) {
            const bool leased = is_up(adapter) && !adapter.value("released", false);
            line = std::string("    DNS servers configured through DHCP:  ") + (leased ? GATEWAY : "None") + "\n";
        } else {
            line = "    Statically Configured DNS Servers:    " + servers.front() + "\n";
            for (std::size_t i = 1; i < servers.size(); ++i) line += "                                          " + servers[i] + "\n";
        }
        out += block(adapter.value("name", ""), line);
    }
    out += block("Loopback Pseudo-Interface 1", "    Statically Configured DNS Servers:    None\n");
    return CommandAnswer{0, out + "\n", ""};
}

std::optional<CommandAnswer> netsh(SimPc& pc, const Args& args) {
    const std::vector<std::string> words = words_of(args);
    if (auto answer = netsh_tcp(pc, words)) return answer;
    if (auto answer = netsh_show_dns(pc, words)) return answer;
    // The reset verbs belong to the tweak engine's netsh.
    return netsh_dns(pc, args, words);
}

// ---------------------------------------------------------------- ipconfig /release and /renew

std::string adapter_report(const ordered_json& adapter) {
    const bool wifi = contains(ascii_lower(adapter.value("name", "")), "wi-fi");
    std::string text = std::string(wifi ? "Wireless LAN adapter " : "Ethernet adapter ") +
                       adapter.value("name", "") + ":\n\n";
    if (!is_up(adapter)) {
        return text + "   Media State . . . . . . . . . . . : Media disconnected\n"
                      "   Connection-specific DNS Suffix  . :\n\n";
    }
    text += "   Connection-specific DNS Suffix  . : lan\n"
            "   Link-local IPv6 Address . . . . . : fe80::4c1a:9e2f:61b3:7d20%" +
            std::to_string(adapter.value("if_index", 0)) + "\n";
    if (adapter.value("released", false)) return text + "   Default Gateway . . . . . . . . . :\n\n";
    return text + "   IPv4 Address. . . . . . . . . . . : " + adapter.value("ipv4", "") +
           "\n   Subnet Mask . . . . . . . . . . . : 255.255.255.0\n"
           "   Default Gateway . . . . . . . . . : " + GATEWAY + "\n\n";
}

std::optional<CommandAnswer> ipconfig(SimPc& pc, const Args& args) {
    if (args.size() != 2) return std::nullopt;
    const std::string verb = ascii_lower(args[1]);
    if (verb != "/release" && verb != "/renew") return std::nullopt;
    std::lock_guard guard(pc.lock());
    if (!pc.elevated()) return CommandAnswer{1, "The requested operation requires elevation.\n", ""};
    std::string out = "\nWindows IP Configuration\n\n";
    for (auto& adapter : adapters(pc)) {
        if (is_up(adapter)) adapter["released"] = verb == "/release";
        out += adapter_report(adapter);
    }
    pc.changed();
    return CommandAnswer{0, out, ""};
}

// ---------------------------------------------------------------- ping

bool is_ipv4_literal(const std::string& text) {
    int parts = 0;
    std::size_t digits = 0;
    for (char c : text + ".") {
        if (c == '.') {
            if (digits == 0 || digits > 3) return false;
            ++parts;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            ++digits;
        } else {
            return false;
        }
    }
    return parts == 4;
}

std::optional<std::string> host_address(SimPc& pc, const std::string& name) {
    if (is_ipv4_literal(name)) return name;
    const auto& hosts = network(pc)["hosts"];
    if (!hosts.is_object()) return std::nullopt;
    for (const auto& [host, address] : hosts.items()) {
        if (ascii_lower(host) == ascii_lower(name) && address.is_string()) return address.get<std::string>();
    }
    return std::nullopt;
}

std::optional<CommandAnswer> ping(SimPc& pc, const Args& args, std::atomic<unsigned>& echoes) {
    // ping -n 1 -w 1500 <target>
    if (args.size() != 6 || args[1] != "-n" || args[3] != "-w") return std::nullopt;
    const std::string& target = args[5];
    std::lock_guard guard(pc.lock());
    const auto address = online(pc) || is_ipv4_literal(target) ? host_address(pc, target) : std::nullopt;
    if (!address) {
        return CommandAnswer{1, "Ping request could not find host " + target +
                                    ". Please check the name and try again.\n", ""};
    }
    const std::string shown = target == *address ? *address : target + " [" + *address + "]";
    std::string out = "\nPinging " + shown + " with 32 bytes of data:\n";
    const std::string statistics = "\nPing statistics for " + *address + ":\n    Packets: Sent = 1, Received = ";
    if (!online(pc)) {
        return CommandAnswer{1, out + "PING: transmit failed. General failure.\n" + statistics +
                                    "0, Lost = 1 (100% loss),\n", ""};
    }
    // A home connection: a few milliseconds either side of 14.
    static constexpr int JITTER[] = {0, -1, 2, 1, -2, 0, 3, -1};
    const int ms = 14 + JITTER[echoes++ % std::size(JITTER)];
    const std::string time = std::to_string(ms) + "ms";
    return CommandAnswer{0, out + "Reply from " + *address + ": bytes=32 time=" + time + " TTL=117\n" + statistics +
                                "1, Lost = 0 (0% loss),\nApproximate round trip times in milli-seconds:\n"
                                "    Minimum = " + time + ", Maximum = " + time + ", Average = " + time + "\n",
                         ""};
}

// ---------------------------------------------------------------- PowerShell

CommandAnswer lso_check(SimPc& pc) {
    int up = 0;
    int on = 0;
    for (const auto& adapter : adapters(pc)) {
        if (!is_up(adapter)) continue;
        ++up;
        if (adapter.value("lso", false)) ++on;
    }
    return {0, up == 0 ? "none\n" : std::to_string(on) + "\n", ""};
}

// One call of each cmdlet per connected adapter; without rights every call fails.
CommandAnswer adapter_settings(SimPc& pc, bool disable) {
    int changed = 0;
    int failed = 0;
    for (auto& adapter : adapters(pc)) {
        if (!is_up(adapter)) continue;
        for (const char* setting : {"power_management", "checksum_offload", "lso"}) {
            const auto unsupported = adapter.value("unsupported", std::vector<std::string>{});
            if (!pc.elevated() || std::find(unsupported.begin(), unsupported.end(), setting) != unsupported.end()) {
                ++failed;
                continue;
            }
            adapter[setting] = !disable;
            ++changed;
        }
    }
    pc.changed();
    return {0, std::to_string(changed) + "|" + std::to_string(failed) + "\n", ""};
}

// The settings each connected adapter has off, one "<word>|<name>" a line.
CommandAnswer adapter_state(SimPc& pc) {
    std::string out;
    for (const auto& adapter : adapters(pc)) {
        if (!is_up(adapter)) continue;
        const auto unsupported = adapter.value("unsupported", std::vector<std::string>{});
        for (const auto& [setting, word] : {std::pair{"power_management", "power"}, std::pair{"checksum_offload", "checksum"},
                                           std::pair{"lso", "lso"}}) {
            const bool lacks = std::find(unsupported.begin(), unsupported.end(), setting) != unsupported.end();
            if (!lacks && !adapter.value(setting, true)) out += std::string(word) + "|" + adapter.value("name", "") + "\n";
        }
    }
    return {0, out, ""};
}

// The setter's Enable walk, then `Disable-NetAdapterLso -Name 'Ethernet' ...` for
// each named adapter; the counts line is the walk's.
CommandAnswer restore_adapter_settings(SimPc& pc, const std::string& script) {
    CommandAnswer answer = adapter_settings(pc, false);
    for (const auto& [cmdlet, setting] : {std::pair{"Disable-NetAdapterPowerManagement -Name ", "power_management"},
                                          std::pair{"Disable-NetAdapterChecksumOffload -Name ", "checksum_offload"},
                                          std::pair{"Disable-NetAdapterLso -Name ", "lso"}}) {
        for (auto at = script.find(cmdlet); at != std::string::npos; at = script.find(cmdlet, at + 1)) {
            const auto names = quoted_literals(script.substr(at + std::string_view(cmdlet).size()));
            ordered_json* adapter = names.empty() ? nullptr : adapter_named(pc, names.front());
            if (adapter && pc.elevated()) (*adapter)[setting] = false;
        }
    }
    pc.changed();
    return answer;
}

CommandAnswer dns_check(SimPc& pc) {
    for (const auto& adapter : adapters(pc)) {
        const auto servers = dns_servers(adapter);
        if (std::find(servers.begin(), servers.end(), "1.1.1.1") != servers.end()) return {0, "yes\n", ""};
    }
    return {0, "no\n", ""};
}

CommandAnswer dns_by_index(SimPc& pc, bool reset) {
    if (!pc.elevated()) {
        return {1, "",
                "Set-DnsClientServerAddress : Access denied\nAt line:1 char:49\n"
                "    + CategoryInfo          : PermissionDenied: (MSFT_DNSClientServerAddress:ROOT/StandardCimv2/"
                "MSFT_DNSClientServerAddress) [Set-DnsClientServerAddress], CimException\n"};
    }
    for (auto& adapter : adapters(pc)) {
        if (is_up(adapter)) store_dns(pc, adapter, reset ? std::vector<std::string>{} :
                                                            std::vector<std::string>{"1.1.1.1", "1.0.0.1"});
    }
    pc.changed();
    return {0, "", ""};
}

CommandAnswer primary_adapter(SimPc& pc) {
    for (const auto& adapter : adapters(pc)) {
        if (is_up(adapter)) return {0, adapter.value("description", "") + "|Up\n", ""};
    }
    return {0, "", ""};
}

std::optional<CommandAnswer> powershell(SimPc& pc, const Args& args) {
    if (args.size() < 2) return std::nullopt;
    const std::string& script = args.back();
    std::lock_guard guard(pc.lock());
    if (contains(script, "AllowComputerToTurnOffDevice")) return adapter_state(pc);
    if (contains(script, "Enable-NetAdapterLso") && contains(script, "-Name '")) {
        return restore_adapter_settings(pc, script);
    }
    if (contains(script, "Get-NetAdapterLso")) return lso_check(pc);
    if (contains(script, "Disable-NetAdapterLso")) return adapter_settings(pc, true);
    if (contains(script, "Enable-NetAdapterLso")) return adapter_settings(pc, false);
    if (contains(script, "Get-DnsClientServerAddress")) return dns_check(pc);
    if (contains(script, "Set-DnsClientServerAddress")) return dns_by_index(pc, contains(script, "-ResetServerAddresses"));
    if (contains(script, "Get-NetAdapter") && contains(script, "InterfaceDescription")) return primary_adapter(pc);
    return std::nullopt;
}

// ---------------------------------------------------------------- the network part of the seam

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

    std::optional<std::string> resolve_ipv4(const std::string& host) override {
        std::lock_guard guard(pc_->lock());
        if (!is_ipv4_literal(host) && !online(*pc_)) return std::nullopt;
        return host_address(*pc_, host);
    }

private:
    std::shared_ptr<SimPc> pc_;
    std::shared_ptr<Net> native_;
    std::atomic<unsigned> attempts_{0};
};

// ---------------------------------------------------------------- seeding

struct SeedAdapter {
    const char* name;
    const char* description;
    const char* status;
    int if_index;
    const char* guid;
    const char* ipv4;
};

void seed_adapter(SimPc& pc, const SeedAdapter& seed) {
    const std::string key = std::string(INTERFACES) + "\\" + seed.guid;
    const bool up = std::string(seed.status) == "Up";
    pc.set_value(Hive::HKLM, key, "EnableDHCP", RegType::Dword, std::uint64_t{1});
    pc.set_value(Hive::HKLM, key, "Domain", RegType::Sz, std::string());
    pc.set_value(Hive::HKLM, key, "NameServer", RegType::Sz, std::string());
    if (up) {
        pc.set_value(Hive::HKLM, key, "DhcpIPAddress", RegType::Sz, std::string(seed.ipv4));
        pc.set_value(Hive::HKLM, key, "DhcpServer", RegType::Sz, std::string(GATEWAY));
        pc.set_value(Hive::HKLM, key, "DhcpNameServer", RegType::Sz, std::string(GATEWAY));
    }
    std::lock_guard guard(pc.lock());
    adapters(pc).push_back({{"name", seed.name},
                            {"description", seed.description},
                            {"status", seed.status},
                            {"if_index", seed.if_index},
                            {"guid", seed.guid},
                            {"ipv4", seed.ipv4},
                            {"dns", ordered_json::array()},
                            {"lso", true},
                            {"checksum_offload", true},
                            {"power_management", true}});
}

}  // namespace

void seed_network_machine(SimPc& pc) {
    seed_adapter(pc, {"Ethernet", "Realtek PCIe 2.5GbE Family Controller", "Up", 12,
                      "{6f1c2a4e-8b3d-4c9a-9e1f-2d7b5a0c3e81}", "192.168.1.42"});
    seed_adapter(pc, {"Wi-Fi", "Intel(R) Wi-Fi 6E AX211 160MHz", "Disconnected", 17,
                      "{a3e9d7b2-51c4-4f08-b6a1-7c2e9f4d0b15}", ""});
    // A tunnel interface that Windows keeps a key for, with no adapter behind it.
    pc.set_value(Hive::HKLM, std::string(INTERFACES) + R"(\{e29ac6c0-7037-11de-816d-806e6f6e6963})", "EnableDHCP",
                 RegType::Dword, std::uint64_t{0});
    pc.set_value(Hive::HKLM, R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile)",
                 "NetworkThrottlingIndex", RegType::Dword, std::uint64_t{10});
    pc.set_value(Hive::HKLM, R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile)",
                 "SystemResponsiveness", RegType::Dword, std::uint64_t{20});
    std::lock_guard guard(pc.lock());
    network(pc)["tcp"] = {{"autotuning", "normal"}, {"provider", "cubic"}};
    network(pc)["hosts"] = {{"google.com", "142.250.185.78"},
                            {"one.one.one.one", "1.1.1.1"},
                            {"discord.com", "162.159.137.232"},
                            {"steampowered.com", "23.45.161.136"}};
    pc.changed();
}

void teach_network_tools(SimPc& pc) {
    pc.handle("netsh", [&pc](const Args& args) { return netsh(pc, args); });
    pc.handle("ipconfig", [&pc](const Args& args) { return ipconfig(pc, args); });
    auto echoes = std::make_shared<std::atomic<unsigned>>(0);
    pc.handle("ping", [&pc, echoes](const Args& args) { return ping(pc, args, *echoes); });
    pc.handle("powershell", [&pc](const Args& args) { return powershell(pc, args); });
}

std::shared_ptr<Net> make_sim_net(std::shared_ptr<SimPc> pc) { return std::make_shared<SimNet>(std::move(pc)); }

}  // namespace quarvel::platform::sim
