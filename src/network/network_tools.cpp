#include "network/network_tools.h"

#include <charconv>
#include <vector>

#include "platform/net.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace quarvel::network {

namespace {

using platform::ascii_lower;
using platform::is_ascii_space;

constexpr const char* PRIMARY_ADAPTER_SCRIPT =
    "$a = Get-NetAdapter | Where-Object Status -eq 'Up' | Select-Object -First 1; if ($a) { "
    "$a.InterfaceDescription + '|' + $a.Status }";

bool is_number_char(char c) { return platform::is_ascii_digit(c) || c == '.' || c == ','; }

// A run of digits, full stops and commas read as a decimal number, commas as points.
std::optional<double> decimal(std::string run) {
    for (char& c : run) {
        if (c == ',') c = '.';
    }
    double value = 0;
    const auto [end, error] = std::from_chars(run.data(), run.data() + run.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != run.data() + run.size()) return std::nullopt;
    return value;
}

// A number after "=" or "<" (and optional blanks) in a ping's text.
struct Field {
    std::size_t sign = 0;  // where the "=" or "<" stands
    std::size_t end = 0;   // just after the number
    std::string number;
};

std::vector<Field> fields(std::string_view text) {
    std::vector<Field> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=' && text[i] != '<') continue;
        std::size_t j = i + 1;
        while (j < text.size() && is_ascii_space(text[j])) ++j;
        const std::size_t start = j;
        while (j < text.size() && is_number_char(text[j])) ++j;
        if (j > start) found.push_back({i, j, std::string(text.substr(start, j - start))});
    }
    return found;
}

bool followed_by_ms(std::string_view text, std::size_t at) {
    while (at < text.size() && is_ascii_space(text[at])) ++at;
    return at + 2 <= text.size() && (text[at] == 'm' || text[at] == 'M') && (text[at + 1] == 's' || text[at + 1] == 'S');
}

// Windows prints one reply line, in every language, as "<size field>=32 <time
// field>=14ms TTL=57": the time is the field just before the TTL.
std::optional<double> reply_line_time(std::string_view output) {
    std::size_t begin = 0;
    while (begin < output.size()) {
        const std::size_t end = std::min(output.find('\n', begin), output.size());
        const std::string_view line = output.substr(begin, end - begin);
        const std::string lower = ascii_lower(line);
        if (lower.find("ttl=") != std::string::npos) {
            std::vector<Field> numbers;
            for (const Field& field : fields(line)) {
                const bool ttl = field.sign >= 3 && lower.compare(field.sign - 3, 3, "ttl") == 0;
                if (!ttl) numbers.push_back(field);
            }
            if (numbers.size() < 2) return std::nullopt;
            return decimal(numbers.back().number);
        }
        begin = end + 1;
    }
    return std::nullopt;
}

}  // namespace

Result flush_dns_cache() { return platform::run_cmd({"ipconfig", "/flushdns"}); }

Result renew_ip_address() {
    const Result release = platform::run_cmd({"ipconfig", "/release"}, 15);
    const Result renew = platform::run_cmd({"ipconfig", "/renew"}, 15);
    std::string message = !renew.message.empty() ? renew.message : release.message;
    if (message.empty()) message = "Done.";
    return {release.ok && renew.ok, message};
}

// ---------------------------------------------------------------- ping

std::string PingTargets::resolve(const std::string& host) {
    {
        std::lock_guard guard(mutex_);
        const auto found = targets_.find(host);
        if (found != targets_.end() && platform::steady_now() - found->second.looked_up < PING_TARGET_LIFETIME) {
            return found->second.address;
        }
    }
    // Two threads may look the same name up at once; the later answer is kept.
    const std::optional<std::string> address = platform::resolve_ipv4(host);
    if (!address) return host;
    std::lock_guard guard(mutex_);
    targets_[host] = {*address, platform::steady_now()};
    return *address;
}

PingTargets& ping_targets() {
    static PingTargets targets;
    return targets;
}

std::optional<double> ping_time(std::string_view output) {
    const std::vector<Field> found = fields(output);
    for (const Field& field : found) {
        if (followed_by_ms(output, field.end)) return decimal(field.number);
    }
    return reply_line_time(output);
}

std::optional<double> ping_host(const std::string& host) { return ping_host(host, ping_targets()); }

std::optional<double> ping_host(const std::string& host, PingTargets& targets) {
    // A name that reads as an option would change what ping does.
    if (host.empty() || host.front() == '-') return std::nullopt;
    const std::string address = targets.resolve(host);
    const platform::Args command = platform::is_windows()
                                       ? platform::Args{"ping", "-n", "1", "-w", "1500", address}
                                       : platform::Args{"ping", "-c", "1", "-W", "2", address};
    const Result run = platform::run_cmd(command, 5);
    if (!run.ok) return std::nullopt;
    return ping_time(run.message);
}

// ---------------------------------------------------------------- adapter

PrimaryAdapter detect_primary_adapter() {
    if (!platform::is_windows()) return {};
    const Result run = platform::run_powershell(PRIMARY_ADAPTER_SCRIPT, 6);
    const std::string text = platform::trim(run.message);
    const auto bar = text.find('|');
    if (!run.ok || bar == std::string::npos) return {};
    const auto part = [](std::string value) -> std::optional<std::string> {
        value = platform::trim(value);
        if (value.empty()) return std::nullopt;
        return value;
    };
    return {part(text.substr(0, bar)), part(text.substr(bar + 1))};
}

}  // namespace quarvel::network
