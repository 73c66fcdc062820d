#include "diagnostics/pc_scan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

#include "apps/startup_programs.h"
#include "platform/metrics.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "platform/text_scan.h"

namespace quarvel::diagnostics {

namespace {

using Clock = std::chrono::system_clock;

// sfc can take the better part of an hour on a slow disk; a hung one is still ended.
constexpr double SFC_TIMEOUT_S = 3 * 3600.0;
constexpr std::size_t SFC_READ_CHUNK = 4096;

constexpr const char* DISK_PREFIX = "Disk ";
constexpr const char* JOIN = "  \xC2\xB7  ";       // two blanks, a middle dot, two blanks
constexpr const char* NOTE_JOIN = "   \xC2\xB7   ";  // three blanks each side

double seconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

constexpr std::uint32_t BOM = 0xFEFF;

// A trailing odd byte is half of a unit still on its way: it waits for the next read.
std::string from_utf16le(std::string_view bytes) {
    std::string out;
    const std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8;
    };
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00) {
            if (i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
                ++i;
            }
            continue;  // a lone high surrogate drops out
        }
        if ((u >= 0xDC00 && u < 0xE000) || u == BOM) continue;
        append_utf8(out, u);
    }
    return out;
}

// Valid sequences are kept as they are; anything else drops out byte by byte.
std::string valid_utf8(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        bool valid = length > 0 && i + length <= bytes.size();
        std::uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        constexpr std::uint32_t SHORTEST[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && (code < SHORTEST[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))) valid = false;
        if (!valid) {
            ++i;
            continue;
        }
        out.append(bytes.substr(i, length));
        i += length;
    }
    return out;
}

// The last line that is not blank and is no progress line.
std::string last_line(std::string_view text) {
    std::string last;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        const std::string line = platform::trim(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (!line.empty() && !contains(line, "%")) last = line;
        if (end == std::string_view::npos) break;
        start = text.find_first_not_of("\r\n", end);
        if (start == std::string_view::npos) break;
    }
    return last;
}

std::string plural(int n, std::string_view word) { return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s"); }

// "Only 12.3 GB free" -> 12.3
std::optional<double> free_gb_in(const std::string& detail) {
    // The number right before the first "GB free" that has one, read backwards
    // from the words so no text before it is walked twice.
    const auto digits_before = [&](std::size_t end) {
        std::size_t begin = end;
        while (begin > 0 && platform::is_ascii_digit(detail[begin - 1])) --begin;
        return begin;
    };
    for (std::size_t at = detail.find("GB free"); at != std::string::npos; at = detail.find("GB free", at + 1)) {
        std::size_t end = at;
        while (end > 0 && platform::is_ascii_space(detail[end - 1])) --end;
        const std::size_t fraction = digits_before(end);
        if (fraction == end) continue;
        std::size_t begin = fraction;
        if (fraction > 0 && detail[fraction - 1] == '.' && digits_before(fraction - 1) < fraction - 1) {
            begin = digits_before(fraction - 1);
        }
        return platform::parse_decimal(detail.substr(begin, end - begin));
    }
    return std::nullopt;
}

std::string uptime_text(double seconds) {
    const auto total = static_cast<long long>(std::max(0.0, seconds));
    const long long days = total / 86400, hours = total % 86400 / 3600, minutes = total % 3600 / 60;
    if (days > 0) return std::to_string(days) + " d " + std::to_string(hours) + " h";
    if (hours > 0) return std::to_string(hours) + " h " + std::to_string(minutes) + " min";
    return std::to_string(minutes) + " min";
}

std::string two_digits(long long value) {
    char text[24];
    std::snprintf(text, sizeof text, "%02lld", value);
    return text;
}

const ScanResult* result_named(const std::vector<ScanResult>& results, std::string_view label) {
    for (const auto& result : results) {
        if (result.label == label) return &result;
    }
    return nullptr;
}

const DiskEntry* disk_named(const std::optional<SystemInfo>& info, std::string_view device) {
    if (!info) return nullptr;
    for (const auto& disk : info->disks) {
        if (disk.device == device) return &disk;
    }
    return nullptr;
}

void add_memory_check(std::vector<Check>& checks, const ScanReport& report) {
    const ScanResult* memory = result_named(report.results, "Memory");
    if (!memory) return;
    Check check{"Memory", memory->status, memory->detail, "", std::nullopt, std::nullopt};
    if (report.info && report.info->ram_total_gb != 0.0) {
        const SystemInfo& info = *report.info;
        check.detail = platform::fixed_decimals(info.ram_used_gb, 1) + " of " + platform::fixed_decimals(info.ram_total_gb, 1) + " GB in use (" +
                       platform::fixed_decimals(info.ram_percent, 0) + "%)";
        check.usage = info.ram_percent / 100.0;
    }
    if (check.status != Status::Ok) {
        check.note = "Close background apps, or turn off programs you don't need at startup.";
        check.action = CheckAction{"Startup Apps", "startup_apps"};
    }
    checks.push_back(std::move(check));
}

void add_cpu_check(std::vector<Check>& checks, const ScanReport& report) {
    const ScanResult* cpu = result_named(report.results, "CPU load");
    if (!cpu) return;
    Check check{"CPU", cpu->status, cpu->detail, "", std::nullopt, std::nullopt};
    if (report.info) {
        check.detail += std::string(JOIN) + std::to_string(report.info->cpu_cores_physical) + " cores / " +
                        std::to_string(report.info->cpu_cores_logical) + " threads";
    }
    if (check.status != Status::Ok) {
        check.note = "Heavy load right now. Close demanding apps and scan again.";
    } else if (report.info) {
        check.note = report.info->cpu_name;
    }
    checks.push_back(std::move(check));
}

void add_disk_checks(std::vector<Check>& checks, const ScanReport& report) {
    for (const ScanResult& result : report.results) {
        if (!result.label.starts_with(DISK_PREFIX)) continue;
        const std::string device = result.label.substr(std::string_view(DISK_PREFIX).size());
        Check check{"Disk " + device, result.status, result.detail, "", std::nullopt, std::nullopt};
        if (const DiskEntry* disk = disk_named(report.info, device)) {
            const double free = free_gb_in(result.detail).value_or(disk->total_gb * (1.0 - disk->used_percent / 100.0));
            check.detail = platform::fixed_decimals(free, 1) + " GB free of " + platform::fixed_decimals(disk->total_gb, 0) + " GB";
            check.usage = disk->used_percent / 100.0;
        }
        if (check.status != Status::Ok) {
            check.note = "Running low on space. Clear temporary files or uninstall apps you don't use.";
            check.action = CheckAction{"Fix & Repair", "fix_repair"};
        }
        checks.push_back(std::move(check));
    }
}

void add_temp_check(std::vector<Check>& checks, const ScanReport& report) {
    if (!report.temp) return;
    const double gb = static_cast<double>(report.temp->bytes) / BYTES_PER_GB;
    const std::string size =
        gb >= 0.1 ? platform::fixed_decimals(gb, 1) + " GB" : platform::fixed_decimals(static_cast<double>(report.temp->bytes) / BYTES_PER_MB, 0) + " MB";
    Check check{"Temporary files", gb > 1.0 ? Status::Warning : Status::Ok,
                std::string(report.temp->complete ? "" : "At least ") + size + " in your temp folder", "",
                std::nullopt, std::nullopt};
    if (check.status != Status::Ok) {
        check.note = "Safe to delete. Clear them in one click under Fix & Repair.";
        check.action = CheckAction{"Clear temp files", "fix_repair"};
    }
    checks.push_back(std::move(check));
}

void add_startup_check(std::vector<Check>& checks, const ScanReport& report) {
    if (!report.startup_count) return;
    const int n = *report.startup_count;
    Check check{"Startup apps", n > 12 ? Status::Warning : Status::Ok, plural(n, "app") + " launch with Windows", "",
                std::nullopt, std::nullopt};
    if (check.status != Status::Ok) {
        check.note = "That many slows down boot. Turn off the ones you don't need.";
        check.action = CheckAction{"Startup Apps", "startup_apps"};
    }
    checks.push_back(std::move(check));
}

void add_uptime_check(std::vector<Check>& checks, const ScanReport& report) {
    if (!report.uptime_s) return;
    const bool long_run = *report.uptime_s >= 14 * 86400.0;
    Check check{"Uptime", long_run ? Status::Warning : Status::Ok,
                "Running for " + uptime_text(*report.uptime_s) + " since last restart", "", std::nullopt,
                std::nullopt};
    if (long_run) check.note = "A restart clears memory leaks and finishes pending updates.";
    checks.push_back(std::move(check));
}

void add_tools_check(std::vector<Check>& checks, const ScanReport& report) {
    const ScanResult* tools = result_named(report.results, "System tools");
    if (!tools || tools->status == Status::Ok) return;
    checks.push_back({"System tools", tools->status, tools->detail, "", std::nullopt, std::nullopt});
}

void add_sfc_check(std::vector<Check>& checks, const SfcState& sfc) {
    if (!sfc.result) return;
    Check check{"System files (sfc /scannow)", sfc.result->status, sfc.result->message, "", std::nullopt,
                std::nullopt};
    std::vector<std::string> parts;
    if (sfc.duration_s > 0.0) parts.push_back("Took " + clock_text(sfc.duration_s));
    if (platform::is_windows()) parts.push_back("Log: %windir%\\Logs\\CBS\\CBS.log");
    for (std::size_t i = 0; i < parts.size(); ++i) check.note += (i ? NOTE_JOIN : "") + parts[i];
    if (sfc.result->message.starts_with("Skipped") && contains(sfc.result->message, "administrator")) {
        check.action = CheckAction{"Open Settings", "settings"};
    }
    checks.push_back(std::move(check));
}

}  // namespace

// ---------------------------------------------------------------- score

HealthScore score_from_statuses(const std::vector<Status>& statuses) {
    int score = 100;
    for (Status status : statuses) {
        if (status == Status::Critical) score -= 20;
        if (status == Status::Warning) score -= 8;
    }
    score = std::clamp(score, 0, 100);
    if (score >= 90) return {score, "Excellent", Status::Ok};
    if (score >= 75) return {score, "Good", Status::Ok};
    if (score >= 50) return {score, "Fair", Status::Warning};
    return {score, "Needs attention", Status::Critical};
}

HealthScore score_from_results(const std::vector<ScanResult>& results) {
    std::vector<Status> statuses;
    for (const auto& result : results) statuses.push_back(result.status);
    return score_from_statuses(statuses);
}

HealthScore score_from_checks(const std::vector<Check>& checks) {
    std::vector<Status> statuses;
    for (const auto& check : checks) statuses.push_back(check.status);
    return score_from_statuses(statuses);
}

// ---------------------------------------------------------------- folder size

FolderSize dir_size(const std::filesystem::path& root, std::chrono::milliseconds budget) {
    const auto deadline = platform::steady_now() + budget;
    std::vector<std::filesystem::path> folders{root};
    FolderSize size;
    while (!folders.empty()) {
        if (platform::steady_now() > deadline) {
            size.complete = false;
            break;
        }
        const std::filesystem::path folder = std::move(folders.back());
        folders.pop_back();
        const auto entries = platform::list_folder(folder);
        if (!entries) continue;  // a folder that cannot be listed is skipped
        for (const platform::FolderEntry& entry : *entries) {
            switch (entry.kind) {
                case platform::EntryKind::Link: break;  // neither followed nor counted
                case platform::EntryKind::Directory: folders.push_back(entry.path); break;
                default: size.bytes += entry.size;
            }
        }
    }
    return size;
}

// ---------------------------------------------------------------- report

ScanReport collect_scan_report() {
    ScanReport report;
    report.time = platform::now();
    // Each reading stands alone: one that fails leaves its part out of the report.
    try {
        report.results = run_pc_scan();
    } catch (const std::exception&) {
        report.results.clear();
    }
    try {
        report.info = get_system_info();
    } catch (const std::exception&) {
        report.info.reset();
    }
    try {
        if (auto boot = platform::metrics().boot_time()) report.uptime_s = seconds_between(*boot, platform::now());
    } catch (const std::exception&) {
        report.uptime_s.reset();
    }
    try {
        report.temp = dir_size(platform::known_folder(platform::KnownFolder::Temp));
    } catch (const std::exception&) {
        report.temp.reset();
    }
    try {
        const auto programs = apps::list_startup_programs();
        report.startup_count = static_cast<int>(
            std::count_if(programs.begin(), programs.end(), [](const apps::StartupProgram& p) { return p.enabled; }));
    } catch (const std::exception&) {
        report.startup_count.reset();
    }
    return report;
}

// ---------------------------------------------------------------- file check: text

std::string decode_sfc_output(std::string_view bytes) {
    if (bytes.find('\0') != std::string_view::npos) return from_utf16le(bytes);
    return valid_utf8(bytes);
}

std::optional<int> last_percent(std::string_view text) {
    // Each match of "up to three digits, spaces, %" from the left, as a
    // left-to-right search finds them: a longer run of digits gives its first three.
    std::optional<int> last;
    std::size_t at = 0;
    while (at < text.size()) {
        if (!platform::is_ascii_digit(text[at])) {
            ++at;
            continue;
        }
        platform::TextScan number(text, at);
        const std::string_view digits = number.take_while(platform::is_ascii_digit, 3);
        number.skip_spaces();
        if (number.take("%")) {
            last = std::min(100, std::stoi(std::string(digits)));
            at = number.position();
        } else {
            ++at;
        }
    }
    return last;
}

SfcOutcome classify_sfc(std::string_view text, std::optional<int> exit_code, bool cancelled) {
    if (cancelled) return {Status::Warning, "The system file check was cancelled."};
    // sfc answers in the system's language: each verdict has its English and its
    // Norwegian words. A run that repaired some files but not others is critical.
    struct Verdict {
        const char* english;
        const char* norwegian;
        Status status;
        const char* message;
    };
    static constexpr Verdict VERDICTS[] = {
        {"did not find any integrity violations", "ingen integritetsbrudd", Status::Ok,
         "No integrity violations found."},
        {"unable to fix", "kunne ikke reparere", Status::Critical,
         "Corrupt files were found that couldn't be repaired. Run DISM /Online /Cleanup-Image /RestoreHealth, "
         "restart, then scan again."},
        {"successfully repaired", "reparerte dem", Status::Ok,
         "Corrupt files were found and repaired. Restart your PC to finish."},
        {"could not perform the requested operation", "kunne ikke utf\xC3\xB8re", Status::Critical,
         "Windows couldn't run the check \xE2\x80\x94 a repair may be pending. Restart Windows and try again."},
        {"administrator", "administratorrettigheter", Status::Warning,
         "Needs administrator rights \xE2\x80\x94 restart Quarvel as administrator."},
    };
    const std::string folded = platform::ascii_lower(text);
    for (const Verdict& verdict : VERDICTS) {
        if (contains(folded, verdict.english) || contains(folded, verdict.norwegian)) {
            return {verdict.status, verdict.message};
        }
    }
    const std::string last = last_line(text);
    if (exit_code && *exit_code != 0) {
        return {Status::Warning, platform::trim("The check ended with code " + std::to_string(*exit_code) + ". " + last)};
    }
    return {Status::Ok, last.empty() ? "The check finished." : last};
}

// ---------------------------------------------------------------- file check: the run

SfcRun::~SfcRun() {
    // The jthread asks its run to stop and joins it; the run ends the checker first.
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

void SfcRun::start() {
    std::unique_lock guard(lock_);
    if (state_.running) return;
    state_ = SfcState{};
    state_.started = platform::now();
    if (!platform::is_windows()) {
        state_.result = SfcOutcome{Status::Warning, "Skipped \xE2\x80\x94 the system file check is Windows only."};
        return;
    }
    if (!platform::is_running_as_admin()) {
        state_.result = SfcOutcome{Status::Warning,
                                   "Skipped \xE2\x80\x94 needs administrator rights. Restart Quarvel as administrator "
                                   "(Settings) to check system files."};
        return;
    }
    state_.running = true;
    guard.unlock();
    // The previous run has ended (running was clear); its thread only has to be collected.
    if (thread_.joinable()) thread_.join();
    thread_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
}

void SfcRun::cancel() {
    std::lock_guard guard(lock_);
    if (!state_.running) return;
    state_.cancel = true;
    thread_.request_stop();
}

SfcState SfcRun::state() const {
    std::lock_guard guard(lock_);
    return state_;
}

void SfcRun::finish(SfcOutcome outcome) {
    std::lock_guard guard(lock_);
    state_.duration_s = seconds_between(state_.started, platform::now());
    state_.result = std::move(outcome);
    state_.running = false;
}

void SfcRun::run(std::stop_token stop) {
    try {
        std::string bytes;
        auto on_output = [&](std::string_view chunk) {
            // Whatever size the pipe hands over, the buffer grows in reads of the checker's size.
            for (std::size_t at = 0; at < chunk.size(); at += SFC_READ_CHUNK) {
                bytes.append(chunk.substr(at, SFC_READ_CHUNK));
                if (auto percent = last_percent(decode_sfc_output(bytes))) {
                    std::lock_guard guard(lock_);
                    state_.percent = *percent;
                }
            }
        };
        // The bare name: the runner starts it from System32, never from a search path.
        const platform::ProcessExit exit = platform::run_streaming({"sfc", "/scannow"}, on_output, SFC_TIMEOUT_S, stop);
        const bool cancelled = stop.stop_requested() || state().cancel;
        if (!exit.started || (exit.timed_out && !cancelled)) {
            finish({Status::Warning, "Couldn't run the system file check: " + exit.error});
            return;
        }
        const std::optional<int> code = exit.timed_out ? std::nullopt : std::optional<int>(exit.exit_code);
        finish(classify_sfc(decode_sfc_output(bytes), code, cancelled));
    } catch (const std::exception& error) {
        finish({Status::Warning, std::string("Couldn't run the system file check: ") + error.what()});
    }
}

// ---------------------------------------------------------------- shared basic scan

SharedScan::SharedScan(Runner runner, Now now) : runner_(std::move(runner)), now_(std::move(now)) {}

void SharedScan::with_results(Callback callback, std::chrono::seconds max_age) {
    if (scan_ && now_() - scan_->first < max_age) {
        callback(scan_->second);
        return;
    }
    waiters_.push_back(std::move(callback));
    if (running_) return;  // the scan in flight serves it
    running_ = true;
    runner_([this](Results results) { delivered(std::move(results)); });
}

SharedScan::Results SharedScan::cached() const {
    if (!scan_) return std::nullopt;
    return scan_->second;
}

void SharedScan::store(std::vector<ScanResult> results) {
    if (results.empty()) return;
    scan_.emplace(now_(), std::move(results));
}

void SharedScan::delivered(Results results) {
    running_ = false;
    if (results) scan_.emplace(now_(), *results);
    // Waiters may ask again from their callbacks: serve the list as it stood.
    std::vector<Callback> waiting = std::exchange(waiters_, {});
    for (auto& waiter : waiting) waiter(results);
}

// ---------------------------------------------------------------- checks and report text

std::vector<Check> build_scan_checks(const ScanReport& report, const SfcState& sfc) {
    std::vector<Check> checks;
    add_memory_check(checks, report);
    add_cpu_check(checks, report);
    add_disk_checks(checks, report);
    add_temp_check(checks, report);
    add_startup_check(checks, report);
    add_uptime_check(checks, report);
    add_tools_check(checks, report);
    add_sfc_check(checks, sfc);
    return checks;
}

std::string clock_text(double seconds) {
    const auto whole = static_cast<long long>(std::max(0.0, seconds));
    return two_digits(whole / 60) + ":" + two_digits(whole % 60);
}

std::string scan_report_text(const std::vector<Check>& checks, int score, const std::tm& when, double duration_s) {
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M", &when);
    std::string text = "Quarvel PC scan, " + std::string(stamp) + ", took " + clock_text(duration_s) + "\n";
    text += "Health score: " + std::to_string(score) + "%\n";
    for (const Check& check : checks) {
        std::string word = platform::ascii_upper(status_word(check.status));
        word.resize(std::max<std::size_t>(word.size(), 8), ' ');
        text += "\n[" + word + "] " + check.title + ": " + check.detail;
        if (check.status != Status::Ok && !check.note.empty()) text += "\n" + std::string(11, ' ') + check.note;
    }
    return text;
}

}  // namespace quarvel::diagnostics
