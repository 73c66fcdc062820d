#include "network/network_toggles.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <future>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/metrics.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "platform/text_scan.h"
#include "tweaks/tool_output.h"

namespace quarvel::network {

namespace {

using platform::Hive;
using platform::RegStatus;
using platform::ascii_lower;
using tweaks::message_or;

// ---------------------------------------------------------------- text of the tools

bool word_char(char c) { return platform::is_ascii_alnum(c) || c == '_'; }

// Where `word` stands as a whole word in `text` at or after `from`: "dctcp" does not
// hold the word "ctcp".
std::size_t find_word(std::string_view text, std::string_view word, std::size_t from = 0) {
    for (std::size_t at = text.find(word, from); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const bool starts = at == 0 || !word_char(text[at - 1]);
        const std::size_t end = at + word.size();
        if (starts && (end == text.size() || !word_char(text[end]))) return at;
    }
    return std::string_view::npos;
}

// The last line of a tool's trimmed output, trimmed; empty output gives "".
std::string last_line(const std::string& output) {
    const std::string text = platform::trim(output);
    const auto newline = text.find_last_of('\n');
    return platform::trim(newline == std::string::npos ? text : text.substr(newline + 1));
}

// The word after "<label>   :" in a netsh listing, in lower case; nothing when the
// listing has no such line.
std::optional<std::string> listed_word(const std::string& listing, std::string_view label) {
    const auto word = platform::first_reading_after(listing, label, [](platform::TextScan& scan) {
        std::optional<std::string_view> found;
        scan.skip_spaces();
        if (!scan.take(":")) return found;
        scan.skip_spaces();
        if (const auto taken = scan.take_while(platform::is_word_char); !taken.empty()) found = taken;
        return found;
    });
    if (!word) return std::nullopt;
    return ascii_lower(std::string(*word));
}

bool is_one_of(const std::string& word, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

std::optional<unsigned long long> whole_number(std::string_view text) {
    unsigned long long number = 0;
    if (text.empty()) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

// ---------------------------------------------------------------- Nagle

constexpr const char* ACK_FREQUENCY = "TcpAckFrequency";
constexpr const char* NO_DELAY = "TCPNoDelay";

// One interface: both values written (apply) or both gone (revert).
platform::RegOutcome set_interface_nagle(const std::string& path, bool disable) {
    for (const char* name : {ACK_FREQUENCY, NO_DELAY}) {
        const platform::RegOutcome outcome =
            disable ? platform::reg_write_existing(Hive::HKLM, path, name, std::uint64_t{1}, platform::RegType::Dword)
                    : platform::reg_delete_value(Hive::HKLM, path, name);
        if (!outcome.ok()) return outcome;
    }
    return {};
}

// ---------------------------------------------------------------- TCP

platform::Args autotuning_command(const std::string& level) {
    return {"netsh", "int", "tcp", "set", "global", "autotuninglevel=" + level};
}

platform::Args provider_command(const std::string& provider) {
    return {"netsh", "int", "tcp", "set", "supplemental", "template=internet", "congestionprovider=" + provider};
}

platform::Args older_provider_command(const std::string& provider) {
    return {"netsh", "int", "tcp", "set", "global", "congestionprovider=" + provider};
}

bool says_rights_are_missing(const std::string& text) {
    return platform::contains_ignoring_case(text, "elevat") || platform::contains_ignoring_case(text, "admin") ||
           platform::contains_ignoring_case(text, "denied");
}

// The levels and providers netsh takes; nothing else goes back to it.
bool is_autotuning_level(const std::string& word) {
    return is_one_of(word, {"disabled", "highlyrestricted", "restricted", "normal", "experimental"});
}
bool is_congestion_provider(const std::string& word) {
    return is_one_of(word, {"none", "default", "ctcp", "dctcp", "cubic", "newreno", "bbr2"});
}

// Both settings at once; each is tried again, and the provider also through the
// older command that Windows 8 took.
Result set_tcp(const std::string& level, const std::string& provider, const std::string& success) {
    auto autotuning_run = std::async(std::launch::async, [&level] { return platform::run_cmd(autotuning_command(level)); });
    auto provider_run =
        std::async(std::launch::async, [&provider] { return platform::run_cmd(provider_command(provider)); });
    Result autotuning = autotuning_run.get();
    Result provider_result = provider_run.get();

    std::vector<std::string> problems;
    if (!autotuning.ok) autotuning = platform::run_cmd(autotuning_command(level));
    if (!autotuning.ok) problems.push_back(message_or(autotuning, "auto-tuning could not be set"));
    if (!provider_result.ok) provider_result = platform::run_cmd(provider_command(provider));
    if (!provider_result.ok) provider_result = platform::run_cmd(older_provider_command(provider));
    if (!provider_result.ok) problems.push_back(message_or(provider_result, "congestion provider could not be set"));

    if (problems.empty()) return {true, success};
    std::string joined;
    for (const std::string& problem : problems) joined += (joined.empty() ? "" : " ") + problem;
    if (says_rights_are_missing(joined)) return {false, platform::NEEDS_ADMIN};
    return {false, joined};
}

// The TCP settings as "<auto-tuning level> <congestion provider>", as netsh lists
// them; the provider from the internet template, or on older systems from the
// global list.
std::optional<std::string> read_tcp_state() {
    const Result global = platform::run_cmd({"netsh", "int", "tcp", "show", "global"}, 10);
    if (!global.ok) return std::nullopt;
    const auto level = listed_word(global.message, "Receive Window Auto-Tuning Level");
    const Result supplemental = platform::run_cmd({"netsh", "int", "tcp", "show", "supplemental"}, 10);
    auto provider = supplemental.ok ? listed_word(supplemental.message, "Congestion Control Provider") : std::nullopt;
    if (!provider) provider = listed_word(global.message, "Add-On Congestion Control Provider");
    if (!level || !provider || !is_autotuning_level(*level) || !is_congestion_provider(*provider)) return std::nullopt;
    return *level + " " + *provider;
}

struct TcpState {
    std::string level;
    std::string provider;
};

std::optional<TcpState> kept_tcp_state(const std::string& state) {
    const auto space = state.find(' ');
    if (space == std::string::npos) return std::nullopt;
    TcpState kept{state.substr(0, space), state.substr(space + 1)};
    if (!is_autotuning_level(kept.level) || !is_congestion_provider(kept.provider)) return std::nullopt;
    return kept;
}

std::shared_ptr<const tweaks::TweakFootprint::ToolState> tcp_state() {
    return std::make_shared<const tweaks::TweakFootprint::ToolState>(tweaks::TweakFootprint::ToolState{
        .read = read_tcp_state,
        .restore =
            [](const std::string& state) {
                const auto kept = kept_tcp_state(state);
                if (!kept) return Result{false, "Failed to revert."};
                return set_tcp(kept->level, kept->provider, "Restored your TCP settings.");
            },
        .restore_commands = [](const std::string& state) -> std::optional<std::vector<platform::Args>> {
            const auto kept = kept_tcp_state(state);
            if (!kept) return std::nullopt;
            return std::vector<platform::Args>{autotuning_command(kept->level), provider_command(kept->provider)};
        },
        // What Windows lists after the own revert: its default provider is CUBIC.
        .reverted = "normal cubic",
    });
}

// ---------------------------------------------------------------- adapters

constexpr const char* ADAPTER_CHECK_SCRIPT =
    "$up = Get-NetAdapter | Where-Object { $_.Status -eq 'Up' }; if (-not $up) { Write-Output 'none'; exit } "
    "$on = 0; foreach ($a in $up) {   $lso = Get-NetAdapterLso -Name $a.Name -ErrorAction SilentlyContinue;   "
    "if ($lso | Where-Object { $_.V2IPv4Enabled -or $_.V1IPv4Enabled }) { $on++ } } Write-Output $on";

// The three cmdlets are counted one call at a time, because PowerShell's exit status
// says nothing about single adapters.
std::string adapter_setter_script(bool disable) {
    const std::string verb = disable ? "Disable" : "Enable";
    return "$changed = 0; $failed = 0; foreach ($a in Get-NetAdapter | Where-Object { $_.Status -eq 'Up' }) {   "
           "foreach ($cmd in '" + verb + "-NetAdapterPowerManagement','" + verb + "-NetAdapterChecksumOffload','" +
           verb + "-NetAdapterLso') {     try { & $cmd -Name $a.Name -ErrorAction Stop; $changed++ }     "
           "catch { $failed++ }   } } Write-Output ($changed.ToString() + '|' + $failed.ToString())";
}

// The three settings the setter switches, by the word the journal keeps for each.
struct AdapterSetting {
    const char* word;
    const char* cmdlet;  // after "Enable-" / "Disable-"
};
constexpr AdapterSetting ADAPTER_SETTINGS[] = {
    {"power", "NetAdapterPowerManagement"}, {"checksum", "NetAdapterChecksumOffload"}, {"lso", "NetAdapterLso"}};

// "<word>|<adapter name>" for each setting a connected adapter has off: what the
// user switched off before the change. A setting the adapter lacks is left out, as
// the own revert cannot switch it on either.
constexpr const char* ADAPTER_STATE_SCRIPT =
    "foreach ($a in Get-NetAdapter | Where-Object { $_.Status -eq 'Up' }) {   "
    "$pm = Get-NetAdapterPowerManagement -Name $a.Name -ErrorAction SilentlyContinue;   "
    "if ($pm -and $pm.AllowComputerToTurnOffDevice -eq 'Disabled') { Write-Output ('power|' + $a.Name) }   "
    "$cs = Get-NetAdapterChecksumOffload -Name $a.Name -ErrorAction SilentlyContinue;   "
    "if ($cs -and $cs.IpIPv4Enabled -eq 'Disabled' -and $cs.TcpIPv4Enabled -eq 'Disabled' -and "
    "$cs.UdpIPv4Enabled -eq 'Disabled') { Write-Output ('checksum|' + $a.Name) }   "
    "$lso = Get-NetAdapterLso -Name $a.Name -ErrorAction SilentlyContinue;   "
    "if ($lso -and -not ($lso.V1IPv4Enabled -or $lso.V2IPv4Enabled)) { Write-Output ('lso|' + $a.Name) } }";

const AdapterSetting* adapter_setting(std::string_view word) {
    for (const AdapterSetting& setting : ADAPTER_SETTINGS) {
        if (word == setting.word) return &setting;
    }
    return nullptr;
}

struct SettingCounts {
    unsigned long long changed = 0;
    unsigned long long failed = 0;
};

SettingCounts setting_counts(const std::string& output) {
    std::string line = last_line(output);
    if (line.empty()) line = "0|0";
    const auto bar = line.find('|');
    if (bar == std::string::npos) return {};
    const auto changed = whole_number(std::string_view(line).substr(0, bar));
    const auto failed = whole_number(std::string_view(line).substr(bar + 1));
    if (!changed || !failed) return {};
    return {*changed, *failed};
}

// ---------------------------------------------------------------- DNS

constexpr const char* DNS_CHECK_SCRIPT =
    "$s = Get-DnsClientServerAddress -AddressFamily IPv4 -ErrorAction SilentlyContinue | Where-Object { "
    "$_.ServerAddresses } | Select-Object -ExpandProperty ServerAddresses; if ($s -contains '1.1.1.1') { "
    "Write-Output 'yes' } else { Write-Output 'no' }";
constexpr const char* DNS_FALLBACK_APPLY_SCRIPT =
    "Get-NetAdapter | Where-Object Status -eq 'Up' | ForEach-Object { Set-DnsClientServerAddress -InterfaceIndex "
    "$_.IfIndex -ServerAddresses ('1.1.1.1','1.0.0.1') }";
constexpr const char* DNS_FALLBACK_REVERT_SCRIPT =
    "Get-NetAdapter | Where-Object Status -eq 'Up' | ForEach-Object { Set-DnsClientServerAddress -InterfaceIndex "
    "$_.IfIndex -ResetServerAddresses }";
constexpr std::size_t DNS_WORKERS = 4;

// Whether any of the adapters took the change; each on its own worker, a few at a time.
bool any_adapter_took_dns(const std::vector<std::string>& names, bool enable) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> any{false};
    const auto worker = [&] {
        for (std::size_t i = next++; i < names.size(); i = next++) {
            if (set_dns_with_netsh(names[i], enable).ok) any = true;
        }
    };
    std::vector<std::jthread> pool;
    for (std::size_t t = 0; t < std::min(DNS_WORKERS, names.size()); ++t) pool.emplace_back(worker);
    pool.clear();  // joins
    return any;
}

// ---------------------------------------------------------------- DNS commands

// The adapter's connection name is one argument of its own.
platform::Args dns_primary_command(const std::string& adapter) {
    return {"netsh", "interface", "ipv4", "set", "dnsservers", adapter, "static", "1.1.1.1", "primary", "validate=no"};
}
platform::Args dns_secondary_command(const std::string& adapter) {
    return {"netsh", "interface", "ipv4", "add", "dnsservers", adapter, "1.0.0.1", "index=2", "validate=no"};
}
platform::Args dns_dhcp_command(const std::string& adapter) {
    return {"netsh", "interface", "ipv4", "set", "dnsservers", adapter, "dhcp"};
}

// ---------------------------------------------------------------- DNS as the user had it

bool is_ipv4_address(std::string_view text) {
    int parts = 0;
    std::size_t digits = 0;
    unsigned value = 0;
    for (const char c : std::string(text) + ".") {
        if (c == '.') {
            if (digits == 0 || value > 255) return false;
            ++parts;
            digits = 0;
            value = 0;
        } else if (platform::is_ascii_digit(c) && digits < 3) {
            ++digits;
            value = value * 10 + static_cast<unsigned>(c - '0');
        } else {
            return false;
        }
    }
    return parts == 4;
}

// Each interface of `netsh interface ipv4 show dnsservers` with its static servers;
// one that takes its servers from DHCP lists none.
//   Configuration for interface "Ethernet"
//       Statically Configured DNS Servers:    8.8.8.8
//                                             8.8.4.4
struct ListedDns {
    std::string name;
    bool is_static = false;
    std::vector<std::string> servers;
};

std::vector<ListedDns> listed_dns(const std::string& listing) {
    constexpr std::string_view INTERFACE = "Configuration for interface \"";
    constexpr std::string_view STATIC = "Statically Configured DNS Servers:";
    std::vector<ListedDns> listed;
    bool in_static = false;
    std::istringstream lines(platform::normalize_line_ends(listing));
    for (std::string raw; std::getline(lines, raw);) {
        const std::string line = platform::trim(raw);
        if (line.starts_with(INTERFACE) && line.ends_with("\"") && line.size() > INTERFACE.size()) {
            listed.push_back({line.substr(INTERFACE.size(), line.size() - INTERFACE.size() - 1)});
            in_static = false;
            continue;
        }
        if (listed.empty()) continue;
        std::string address;
        if (line.starts_with(STATIC)) {
            listed.back().is_static = true;
            in_static = true;
            address = platform::trim(line.substr(STATIC.size()));
        } else if (in_static && is_ipv4_address(line)) {
            address = line;
        } else {
            in_static = false;
        }
        if (is_ipv4_address(address)) listed.back().servers.push_back(address);
    }
    return listed;
}

platform::Args dns_show_command() { return {"netsh", "interface", "ipv4", "show", "dnsservers"}; }

// The static servers of the connected adapters, as {"<name>": [servers]}; one on
// DHCP is left out, so "{}" is what the own revert leaves. Nothing when an adapter
// is not listed or lists a static "None" (which netsh takes no way back to).
std::optional<std::string> read_dns_state() {
    const auto names = up_adapter_names();
    const Result show = platform::run_cmd(dns_show_command(), 10);
    if (names.empty() || !show.ok) return std::nullopt;
    const auto listed = listed_dns(show.message);
    nlohmann::json state = nlohmann::json::object();
    for (const std::string& name : names) {
        const auto found = std::find_if(listed.begin(), listed.end(), [&](const ListedDns& dns) { return dns.name == name; });
        if (found == listed.end() || (found->is_static && found->servers.empty())) return std::nullopt;
        if (found->is_static) state[name] = found->servers;
    }
    return state.dump();
}

// The commands that put a kept state back on the adapters connected now: the kept
// servers on those it names, DHCP on the others. Nothing for a state of another
// shape or with anything but addresses in it.
std::optional<std::vector<platform::Args>> dns_restore_commands(const std::string& state) {
    const nlohmann::json kept = nlohmann::json::parse(state, nullptr, false);
    if (!kept.is_object()) return std::nullopt;
    for (const auto& [name, servers] : kept.items()) {
        if (!servers.is_array() || servers.empty()) return std::nullopt;
        for (const auto& server : servers) {
            if (!server.is_string() || !is_ipv4_address(server.get<std::string>())) return std::nullopt;
        }
    }
    std::vector<platform::Args> commands;
    for (const std::string& name : up_adapter_names()) {
        const auto servers = kept.find(name);
        if (servers == kept.end()) {
            commands.push_back(dns_dhcp_command(name));
            continue;
        }
        commands.push_back({"netsh", "interface", "ipv4", "set", "dnsservers", name, "static",
                            servers->front().get<std::string>(), "primary", "validate=no"});
        for (std::size_t i = 1; i < servers->size(); ++i) {
            commands.push_back({"netsh", "interface", "ipv4", "add", "dnsservers", name, (*servers)[i].get<std::string>(),
                                "index=" + std::to_string(i + 1), "validate=no"});
        }
    }
    return commands;
}

std::shared_ptr<const tweaks::TweakFootprint::ToolState> dns_state() {
    return std::make_shared<const tweaks::TweakFootprint::ToolState>(tweaks::TweakFootprint::ToolState{
        .read = read_dns_state,
        .restore =
            [](const std::string& state) {
                const auto commands = dns_restore_commands(state);
                if (!commands) return Result{false, "Failed to revert."};
                for (const platform::Args& command : *commands) {
                    const Result run = platform::run_cmd(command);
                    if (!run.ok) return Result{false, message_or(run, platform::NEEDS_ADMIN)};
                }
                return Result{true, "Restored the DNS servers you had."};
            },
        .restore_commands = dns_restore_commands,
        .reverted = "{}",
    });
}

// ---------------------------------------------------------------- adapters as the user had them

// The settings each connected adapter had off, as {"<name>": ["lso", ...]}; "{}"
// when none, which is what the own revert leaves.
std::optional<std::string> read_adapter_state() {
    const Result run = platform::run_powershell(ADAPTER_STATE_SCRIPT, 25);
    if (!run.ok) return std::nullopt;
    nlohmann::json state = nlohmann::json::object();
    std::istringstream lines(platform::normalize_line_ends(run.message));
    for (std::string raw; std::getline(lines, raw);) {
        const std::string line = platform::trim(raw);
        const auto bar = line.find('|');
        if (line.empty()) continue;
        if (bar == std::string::npos || !adapter_setting(line.substr(0, bar)) || bar + 1 == line.size()) {
            return std::nullopt;
        }
        state[line.substr(bar + 1)].push_back(line.substr(0, bar));
    }
    return state.dump();
}

// Every setting on again on the connected adapters, as the own revert does, then
// off again what the user had off, on those of the adapters still connected. The
// names reach the script only as quoted literals.
std::optional<std::string> adapter_restore_script(const std::string& state) {
    const nlohmann::json kept = nlohmann::json::parse(state, nullptr, false);
    if (!kept.is_object()) return std::nullopt;
    const auto up = up_adapter_names();
    std::string script = adapter_setter_script(false);
    for (const auto& [name, words] : kept.items()) {
        if (!words.is_array()) return std::nullopt;
        for (const auto& word : words) {
            const AdapterSetting* setting = word.is_string() ? adapter_setting(word.get<std::string>()) : nullptr;
            if (!setting) return std::nullopt;
            if (std::find(up.begin(), up.end(), name) == up.end()) continue;
            script += "; try { Disable-" + std::string(setting->cmdlet) + " -Name " + platform::ps_quote(name) +
                      " -ErrorAction Stop } catch { }";
        }
    }
    return script;
}

std::shared_ptr<const tweaks::TweakFootprint::ToolState> adapter_state() {
    return std::make_shared<const tweaks::TweakFootprint::ToolState>(tweaks::TweakFootprint::ToolState{
        .read = read_adapter_state,
        .restore =
            [](const std::string& state) {
                const auto script = adapter_restore_script(state);
                if (!script) return Result{false, "Failed to revert."};
                const Result run = platform::run_powershell(*script, 25);
                if (!run.ok) return Result{false, message_or(run, "Could not reach the network adapters.")};
                if (setting_counts(run.message).changed == 0) return Result{false, platform::NEEDS_ADMIN};
                return Result{true, "Restored the adapter settings you had."};
            },
        .restore_commands = [](const std::string& state) -> std::optional<std::vector<platform::Args>> {
            const auto script = adapter_restore_script(state);
            if (!script) return std::nullopt;
            return std::vector<platform::Args>{platform::powershell_command(*script)};
        },
        .reverted = "{}",
    });
}

// ---------------------------------------------------------------- what each row touches

constexpr const char* EACH_ADAPTER = "<adapter>";

tweaks::TweakFootprint nagle_footprint() {
    tweaks::TweakFootprint touches;
    for (const char* name : {ACK_FREQUENCY, NO_DELAY}) {
        touches.registry.push_back({.hive = Hive::HKLM,
                                    .path = TCPIP_INTERFACES_PATH,
                                    .name = name,
                                    .applied = 1u,
                                    .reverted = std::nullopt,
                                    .scope = tweaks::TweakFootprint::Scope::every_sub_key});
    }
    return touches;
}

tweaks::TweakFootprint tcp_footprint() {
    return {.apply_commands = {autotuning_command("normal"), provider_command("ctcp")},
            .revert_commands = {autotuning_command("normal"), provider_command("default")},
            .tool_state = tcp_state()};
}

tweaks::TweakFootprint adapters_footprint() {
    return {.apply_commands = {platform::powershell_command(adapter_setter_script(true))},
            .revert_commands = {platform::powershell_command(adapter_setter_script(false))},
            .tool_state = adapter_state()};
}

tweaks::TweakFootprint throttle_footprint() {
    return {.registry = {{Hive::HKLM, NETWORK_THROTTLE_PATH, "NetworkThrottlingIndex", 0xFFFFFFFFu, 10u}}};
}

// Each connected adapter by name; PowerShell only when no adapter took it.
tweaks::TweakFootprint dns_footprint() {
    return {.apply_commands = {dns_primary_command(EACH_ADAPTER), dns_secondary_command(EACH_ADAPTER)},
            .revert_commands = {dns_dhcp_command(EACH_ADAPTER)},
            .tool_state = dns_state()};
}

// ---------------------------------------------------------------- the table

std::vector<NetworkToggle> build_network_toggles() {
    return {
        {"nagle", "Disable Nagle's Algorithm",
         "Reduces latency by sending small packets immediately instead of buffering. Applied per network "
         "interface.",
         nagle_is_disabled, set_nagle_disabled, true, nagle_footprint()},
        {"tcp", "Optimize TCP Settings",
         "Enables the CTCP congestion provider and sets auto-tuning to normal for better throughput.",
         tcp_is_optimized, set_tcp_optimized, true, tcp_footprint()},
        {"adapters", "Optimize Network Adapters",
         "Disables offloading, power saving, and buffering on network adapters for lower latency.",
         adapters_are_optimized, set_adapters_optimized, true, adapters_footprint()},
        {"throttle", "Remove Network Traffic Cap",
         "Disables Windows' reserved bandwidth limit for background QoS traffic.", throttle_is_disabled,
         set_throttle_disabled, false, throttle_footprint()},
        {"dns_cloudflare", "Use Cloudflare DNS (1.1.1.1)",
         "Points active adapters at 1.1.1.1 / 1.0.0.1 instead of your ISP's DNS. Reverting restores automatic "
         "(DHCP) DNS.",
         dns_is_cloudflare, set_dns_cloudflare, true, dns_footprint()},
    };
}

Result windows_only_answer() { return {false, platform::WINDOWS_ONLY}; }

}  // namespace

const std::vector<NetworkToggle> NETWORK_TOGGLES = build_network_toggles();

const NetworkToggle* find_network_toggle(std::string_view key) {
    for (const NetworkToggle& toggle : NETWORK_TOGGLES) {
        if (toggle.key == key) return &toggle;
    }
    return nullptr;
}

// ---------------------------------------------------------------- Nagle

InterfaceKeys iter_tcpip_interface_keys() {
    InterfaceKeys keys;
    if (platform::reg_probe_key(Hive::HKLM, TCPIP_INTERFACES_PATH).status == RegStatus::AccessDenied) {
        keys.refused = true;
        return keys;
    }
    for (const std::string& name : platform::reg_sub_keys(Hive::HKLM, TCPIP_INTERFACES_PATH)) {
        keys.paths.push_back(std::string(TCPIP_INTERFACES_PATH) + "\\" + name);
    }
    return keys;
}

bool nagle_is_disabled() {
    if (!platform::is_windows()) return false;
    for (const std::string& path : iter_tcpip_interface_keys().paths) {
        const auto value = platform::reg_read(Hive::HKLM, path, ACK_FREQUENCY);
        if (value && platform::reg_equals(value, std::uint64_t{1})) return true;
    }
    return false;
}

Result set_nagle_disabled(bool enable) {
    if (!platform::is_windows()) return windows_only_answer();
    const InterfaceKeys keys = iter_tcpip_interface_keys();
    if (keys.refused) return {false, platform::NEEDS_ADMIN};
    std::size_t handled = 0;
    for (const std::string& path : keys.paths) {
        const platform::RegOutcome outcome = set_interface_nagle(path, enable);
        // Missing rights end the walk; an interface that fails for another reason is passed over.
        if (outcome.status == RegStatus::AccessDenied) return {false, platform::NEEDS_ADMIN};
        if (outcome.ok()) ++handled;
    }
    if (handled == 0) return {false, "No network interfaces found."};
    const std::string count = std::to_string(handled);
    return {true, enable ? "Disabled Nagle's algorithm on " + count + " interface(s)."
                         : "Restored Nagle's algorithm on " + count + " interface(s)."};
}

// ---------------------------------------------------------------- TCP

bool tcp_is_optimized() {
    if (!platform::is_windows()) return false;
    const Result supplemental = platform::run_cmd({"netsh", "int", "tcp", "show", "supplemental"}, 10);
    if (supplemental.ok && find_word(ascii_lower(supplemental.message), "ctcp") != std::string::npos) return true;
    const Result global = platform::run_cmd({"netsh", "int", "tcp", "show", "global"}, 10);
    if (!global.ok) return false;
    const std::string text = ascii_lower(global.message);
    const auto congestion = text.find("congestion");
    return congestion != std::string::npos && find_word(text, "ctcp", congestion) != std::string::npos;
}

Result set_tcp_optimized(bool enable) {
    if (!platform::is_windows()) return windows_only_answer();
    return set_tcp("normal", enable ? "ctcp" : "default",
                   enable ? "Applied TCP tuning (CTCP, auto-tuning normal)." : "Restored default TCP settings.");
}

// ---------------------------------------------------------------- adapters

bool adapters_are_optimized() {
    if (!platform::is_windows()) return false;
    const Result run = platform::run_powershell(ADAPTER_CHECK_SCRIPT, 20);
    if (!run.ok) return false;
    // The count of connected adapters with large-send offload on; "none" or any other
    // word reads as not optimized.
    const std::string count = last_line(run.message);
    return !count.empty() && std::all_of(count.begin(), count.end(), [](char c) { return c == '0'; });
}

Result set_adapters_optimized(bool enable) {
    if (!platform::is_windows()) return windows_only_answer();
    const Result run = platform::run_powershell(adapter_setter_script(enable), 25);
    if (!run.ok) return {false, message_or(run, "Could not reach the network adapters.")};
    const SettingCounts counts = setting_counts(run.message);
    if (counts.changed > 0) {
        const std::string action = enable ? "Disabled offloading / power saving" : "Restored default adapter settings";
        const std::string tail = counts.failed == 0 ? ""
                                                    : " (" + std::to_string(counts.failed) +
                                                          " setting(s) not supported by your adapter)";
        return {true, action + " on " + std::to_string(counts.changed) + " adapter setting(s)." + tail};
    }
    if (counts.failed > 0) {
        return {false,
                "No adapter settings could be changed \xE2\x80\x94 this usually means administrator rights. Use "
                "Settings > Restart as Admin."};
    }
    return {false, "No active network adapters found."};
}

// ---------------------------------------------------------------- throttling

bool throttle_is_disabled() {
    if (!platform::is_windows()) return false;
    return platform::reg_equals(platform::reg_read(Hive::HKLM, NETWORK_THROTTLE_PATH, "NetworkThrottlingIndex"),
                                std::uint64_t{0xFFFFFFFF});
}

Result set_throttle_disabled(bool enable) {
    if (!platform::is_windows()) return windows_only_answer();
    // 10 is Windows' own default; the value is written back rather than deleted.
    const std::uint64_t index = enable ? 0xFFFFFFFF : 10;
    const platform::RegOutcome outcome = platform::reg_write_existing(
        Hive::HKLM, NETWORK_THROTTLE_PATH, "NetworkThrottlingIndex", index, platform::RegType::Dword);
    if (!outcome.ok()) return {false, platform::reg_error_text(outcome)};
    return {true, enable ? "Removed the reserved bandwidth cap for background traffic."
                         : "Restored the default network throttling."};
}

// ---------------------------------------------------------------- DNS

bool dns_is_cloudflare() {
    if (!platform::is_windows()) return false;
    const Result run = platform::run_powershell(DNS_CHECK_SCRIPT, 15);
    return run.ok && platform::contains_ignoring_case(run.message, "yes");
}

std::vector<std::string> up_adapter_names() {
    // The system's own interface list answers at once; PowerShell would need a
    // second or two just to start.
    std::vector<platform::NetInterface> interfaces;
    try {
        interfaces = platform::metrics().interfaces();
    } catch (const std::logic_error&) {
        return {};  // a system without the metrics part lists nothing
    }
    std::vector<std::string> names;
    for (const platform::NetInterface& nic : interfaces) {
        if (nic.up && !nic.loopback && !platform::contains_ignoring_case(nic.alias, "loopback")) {
            names.push_back(nic.alias);
        }
    }
    return names;
}

Result set_dns_with_netsh(const std::string& adapter, bool enable) {
    if (!enable) return platform::run_cmd(dns_dhcp_command(adapter));
    const Result primary = platform::run_cmd(dns_primary_command(adapter));
    // The second server is a bonus: the adapter counts as changed without it.
    if (primary.ok) platform::run_cmd(dns_secondary_command(adapter));
    return primary;
}

Result set_dns_cloudflare(bool enable) {
    if (!platform::is_windows()) return windows_only_answer();
    const Result success{true, enable ? "Set DNS to 1.1.1.1 / 1.0.0.1." : "Reset DNS to automatic (DHCP)."};
    const std::vector<std::string> names = up_adapter_names();
    if (!names.empty() && any_adapter_took_dns(names, enable)) return success;
    // The adapters are picked by index inside the script, so no name enters it.
    const Result fallback =
        platform::run_powershell(enable ? DNS_FALLBACK_APPLY_SCRIPT : DNS_FALLBACK_REVERT_SCRIPT, 12);
    if (fallback.ok) return success;
    return {false, message_or(fallback, platform::NEEDS_ADMIN)};
}

}  // namespace quarvel::network
