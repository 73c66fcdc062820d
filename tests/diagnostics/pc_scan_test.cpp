#include "diagnostics/pc_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "diagnostics_test_support.h"

namespace quarvel::diagnostics {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::GIB;
using testing::Gamer;
using platform::sim::SimPc;

// ---------------------------------------------------------------- score

TEST(HealthScore, TwentyACriticalEightAWarningClampedAndLabelled) {
    struct Case {
        int critical, warning, score;
        const char* label;
        Status tone;
    };
    const Case cases[] = {
        {0, 0, 100, "Excellent", Status::Ok}, {0, 1, 92, "Excellent", Status::Ok}, {0, 2, 84, "Good", Status::Ok},
        {0, 3, 76, "Good", Status::Ok},       {0, 4, 68, "Fair", Status::Warning}, {2, 1, 52, "Fair", Status::Warning},
        {2, 2, 44, "Needs attention", Status::Critical}, {5, 1, 0, "Needs attention", Status::Critical},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.critical) + " critical, " + std::to_string(c.warning) + " warning");
        std::vector<Status> statuses(c.critical, Status::Critical);
        statuses.insert(statuses.end(), c.warning, Status::Warning);
        statuses.insert(statuses.end(), 3, Status::Ok);
        const HealthScore score = score_from_statuses(statuses);
        EXPECT_EQ(score.score, c.score);
        EXPECT_EQ(score.label, c.label);
        EXPECT_EQ(score.tone, c.tone);
    }
}

// ---------------------------------------------------------------- folder size

void write_file(const fs::path& path, std::size_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

// Every listing takes two seconds of the machine's clock, as a slow disk does.
class SlowListing final : public platform::Files {
public:
    SlowListing(std::shared_ptr<platform::Files> inner, std::shared_ptr<SimPc> pc)
        : inner_(std::move(inner)), pc_(std::move(pc)) {}
    std::optional<std::vector<platform::FolderEntry>> list_folder(const fs::path& folder) override {
        pc_->advance(2s);
        return inner_->list_folder(folder);
    }
    fs::path known_folder(platform::KnownFolder folder) override { return inner_->known_folder(folder); }
    fs::path own_executable() override { return inner_->own_executable(); }
    platform::Result atomic_replace(const fs::path& from, const fs::path& to) override {
        return inner_->atomic_replace(from, to);
    }
    platform::TreeRemoval remove_tree(const fs::path& folder, bool remove_root) override {
        return inner_->remove_tree(folder, remove_root);
    }
    std::string_view line_end() override { return inner_->line_end(); }
    platform::HeldFile hold_file(const fs::path& file) override { return inner_->hold_file(file); }

private:
    std::shared_ptr<platform::Files> inner_;
    std::shared_ptr<SimPc> pc_;
};

TEST_F(Gamer, TheFolderSizeCountsFilesBelowTheRootButNoLink) {
    const fs::path root = pc->dir() / "walk";
    write_file(root / "a.tmp", 1000);
    write_file(root / "deep" / "deeper" / "b.tmp", 234);
    write_file(pc->dir() / "elsewhere" / "big.bin", 50000);
    std::error_code error;
    fs::create_directory_symlink(pc->dir() / "elsewhere", root / "linked folder", error);
    if (!error) fs::create_symlink(pc->dir() / "elsewhere" / "big.bin", root / "linked file", error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();

    const FolderSize size = dir_size(root);
    EXPECT_EQ(size.bytes, 1234u);
    EXPECT_TRUE(size.complete);
    EXPECT_EQ(dir_size(root / "missing").bytes, 0u);
}

TEST_F(Gamer, TheFolderSizeStopsBetweenFoldersWhenItsBudgetIsSpent) {
    const fs::path root = pc->dir() / "walk";
    write_file(root / "top.tmp", 100);
    write_file(root / "one" / "a.tmp", 10);
    write_file(root / "one" / "two" / "b.tmp", 1);
    system->files = std::make_shared<SlowListing>(system->files, pc);
    install();

    // Root at 2 s, "one" at 4 s: the budget of 3 s is gone before "two".
    const FolderSize size = dir_size(root, 3s);
    EXPECT_EQ(size.bytes, 110u);
    EXPECT_FALSE(size.complete);
}

// ---------------------------------------------------------------- report

TEST_F(Gamer, TheReportGathersEveryReadingOfThePc) {
    const auto begun = platform::now();
    platform::sim::set_boot_time(*pc, begun - (3 * 24h + 5h));
    const ScanReport report = collect_scan_report();
    EXPECT_EQ(report.time, begun);
    EXPECT_FALSE(report.results.empty());
    ASSERT_TRUE(report.info);
    EXPECT_EQ(report.info->hostname, "BATTLESTATION");
    ASSERT_TRUE(report.uptime_s);
    // The processor readings before it took their blocking second.
    EXPECT_NEAR(*report.uptime_s, (3 * 24 + 5) * 3600.0, 1.0);
    ASSERT_TRUE(report.temp);
    EXPECT_GT(report.temp->bytes, 0u);
    ASSERT_TRUE(report.startup_count);
    EXPECT_GT(*report.startup_count, 0);
}

// ---------------------------------------------------------------- file check text

std::string utf16le(std::u16string_view text, bool bom) {
    std::string bytes = bom ? "\xFF\xFE" : "";
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

TEST(SfcOutput, DecodesUtf16WithABomAndAPieceCutMidCharacter) {
    const std::string bytes = utf16le(u"Verification 45% complete.\r\nWindows fant ingen integritetsbrudd. \u00F8", true);
    EXPECT_EQ(decode_sfc_output(bytes), "Verification 45% complete.\r\nWindows fant ingen integritetsbrudd. \xC3\xB8");
    // The pipe may hand over half a character: what is whole decodes, the rest waits.
    EXPECT_EQ(decode_sfc_output(bytes.substr(0, 2 + 2 * 12 + 1)), "Verification");
    // A lone surrogate drops out; so do invalid UTF-8 bytes.
    EXPECT_EQ(decode_sfc_output(utf16le(u"a\xD800" u"b", false)), "ab");
    EXPECT_EQ(decode_sfc_output("ok \xFF\xC3 done \xC3\xA6"), "ok  done \xC3\xA6");
}

TEST(SfcOutput, TheLastPercentageWinsAndNeverPassesAHundred) {
    EXPECT_EQ(last_percent("Verification 45 % complete.\rVerification 100% complete."), 100);
    EXPECT_EQ(last_percent("Verification 7% complete."), 7);
    EXPECT_EQ(last_percent("at 250%"), 100);
    EXPECT_EQ(last_percent("Beginning system scan."), std::nullopt);
}

TEST(SfcOutput, TheVerdictIsTheFirstRuleThatMatches) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<int> code;
        bool cancelled;
        SfcOutcome expected;
    };
    const Case cases[] = {
        {"cancelled", "Windows Resource Protection did not find any integrity violations.", 0, true,
         {Status::Warning, "The system file check was cancelled."}},
        {"clean", "\r\nVerification 100% complete.\r\n\r\nWindows Resource Protection did not find any integrity "
                  "violations.\r\n", 0, false, {Status::Ok, "No integrity violations found."}},
        {"clean, in Norwegian", "Windows Ressursbeskyttelse fant ingen integritetsbrudd.", 0, false,
         {Status::Ok, "No integrity violations found."}},
        {"some repaired, some not", "found corrupt files and successfully repaired them. ... was unable to fix some",
         0, false,
         {Status::Critical, "Corrupt files were found that couldn't be repaired. Run DISM /Online /Cleanup-Image "
                            "/RestoreHealth, restart, then scan again."}},
        {"repaired", "Windows Resource Protection found corrupt files and successfully repaired them.", 0, false,
         {Status::Ok, "Corrupt files were found and repaired. Restart your PC to finish."}},
        {"pending repair", "Windows Resource Protection could not perform the requested operation.", 1, false,
         {Status::Critical,
          "Windows couldn't run the check \xE2\x80\x94 a repair may be pending. Restart Windows and try again."}},
        {"no rights", "You must be an administrator running a console session in order to\r\nuse the sfc utility.",
         1, false, {Status::Warning, "Needs administrator rights \xE2\x80\x94 restart Quarvel as administrator."}},
        {"unknown, failing", "Beginning system scan.\r\nVerification 12% complete.\r\nSomething odd happened.\r\n"
                             "Verification 13% complete.\r\n", 2, false,
         {Status::Warning, "The check ended with code 2. Something odd happened."}},
        {"unknown, failing, silent", "", 5, false, {Status::Warning, "The check ended with code 5."}},
        {"unknown, fine", "All done here.\r\n", 0, false, {Status::Ok, "All done here."}},
        {"nothing at all", "", 0, false, {Status::Ok, "The check finished."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(classify_sfc(c.text, c.code, c.cancelled), c.expected);
    }
}

// ---------------------------------------------------------------- file check run

// The file checker as a test scripts it.
class ScriptedChecker final : public platform::Processes {
public:
    using Script = std::function<platform::ProcessExit(const std::function<void(std::string_view)>&, std::stop_token)>;
    explicit ScriptedChecker(Script script) : script_(std::move(script)) {}

    platform::CommandOutput run(const platform::Args&, double) override { return {}; }
    platform::ProcessExit run_streaming(const platform::Args&, const std::function<void(std::string_view)>& on_output,
                                        double, std::stop_token stop) override {
        return script_(on_output, std::move(stop));
    }
    platform::ProcessExit run_wait(const platform::Args&, double) override { return {}; }
    platform::Result start_detached(const platform::Args&) override { return {}; }
    platform::Result start_shell_line_detached(const platform::ShellLineStart&) override { return {}; }
    platform::ProcessExit run_shell_line(const std::string&, double) override { return {}; }
    platform::CommandOutput run_shell_line_captured(const std::string&, double) override { return {}; }

private:
    Script script_;
};

// Prints its progress and then works on, as sfc does for minutes, until stopped.
platform::ProcessExit stall_until_stopped(const std::function<void(std::string_view)>& on_output,
                                          std::stop_token stop) {
    const std::string bytes = utf16le(u"Verification 5% complete.", true);
    on_output(bytes.substr(0, 7));
    on_output(bytes.substr(7));
    // Looks at the token itself rather than waiting on a condition: under Wine a
    // stop's wake-up of a condition wait was seen lost once, and the test hung.
    while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
    return {true, true, -1, "sfc was stopped."};
}

bool wait_until(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(5ms);
    return done();
}

TEST_F(Gamer, TheFileCheckRunsOnItsOwnThreadAndReportsTheVerdict) {
    platform::sim::set_sfc_length(*pc, 300ms);
    SfcRun sfc;
    sfc.start();
    ASSERT_TRUE(wait_until([&] {
        // The outcome is there whenever the run no longer is.
        const SfcState state = sfc.state();
        if (!state.running) {
            EXPECT_TRUE(state.result);
        }
        return !state.running;
    }));
    const SfcState state = sfc.state();
    EXPECT_EQ(state.result, (SfcOutcome{Status::Ok, "No integrity violations found."}));
    EXPECT_EQ(state.percent, 100);
    EXPECT_EQ(state.started, platform::now());
    const auto log = pc->command_log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), (platform::Args{"sfc", "/scannow"}));
}

TEST_F(Gamer, ACancelledFileCheckEndsAsCancelled) {
    system->processes = std::make_shared<ScriptedChecker>(stall_until_stopped);
    install();
    SfcRun sfc;
    sfc.start();
    ASSERT_TRUE(wait_until([&] { return sfc.state().percent == 5; }));
    sfc.start();  // a second start while one runs changes nothing
    EXPECT_TRUE(sfc.state().running);
    sfc.cancel();
    ASSERT_TRUE(wait_until([&] { return !sfc.state().running; }));
    const SfcState state = sfc.state();
    EXPECT_TRUE(state.cancel);
    EXPECT_EQ(state.result, (SfcOutcome{Status::Warning, "The system file check was cancelled."}));
}

TEST_F(Gamer, ARunningFileCheckEndsWithItsOwner) {
    system->processes = std::make_shared<ScriptedChecker>(stall_until_stopped);
    install();
    auto sfc = std::make_unique<SfcRun>();
    sfc->start();
    ASSERT_TRUE(wait_until([&] { return sfc->state().percent == 5; }));
    sfc.reset();  // returns only once the checker has been stopped
}

TEST_F(Gamer, AFileCheckIsSkippedOrSaysWhyItCouldNotRun) {
    struct Case {
        const char* name;
        bool windows;
        bool elevated;
        ScriptedChecker::Script script;
        std::string message;
    };
    const Case cases[] = {
        {"off Windows", false, true, nullptr, "Skipped \xE2\x80\x94 the system file check is Windows only."},
        {"without rights", true, false, nullptr,
         "Skipped \xE2\x80\x94 needs administrator rights. Restart Quarvel as administrator (Settings) to check "
         "system files."},
        {"no sfc in System32", true, true,
         [](const auto&, std::stop_token) {
             return platform::ProcessExit{false, false, -1, "The system cannot find the file specified."};
         },
         "Couldn't run the system file check: The system cannot find the file specified."},
        {"a hung checker", true, true,
         [](const auto&, std::stop_token) {
             return platform::ProcessExit{true, true, -1, "sfc timed out after 10800 s."};
         },
         "Couldn't run the system file check: sfc timed out after 10800 s."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        system->windows = c.windows;
        pc->set_elevated(c.elevated);
        if (c.script) system->processes = std::make_shared<ScriptedChecker>(c.script);
        install();
        SfcRun sfc;
        sfc.start();
        ASSERT_TRUE(wait_until([&] { return !sfc.state().running; }));
        const SfcState state = sfc.state();
        ASSERT_TRUE(state.result);
        EXPECT_EQ(state.result->status, Status::Warning);
        EXPECT_EQ(state.result->message, c.message);
    }
}

// ---------------------------------------------------------------- shared basic scan

struct ScanDesk {
    std::chrono::system_clock::time_point now{std::chrono::sys_days{std::chrono::year{2026} / 3 / 14}};
    std::vector<std::function<void(SharedScan::Results)>> running;
    std::vector<std::string> served;
    SharedScan scan{[this](auto deliver) { running.push_back(std::move(deliver)); }, [this] { return now; }};

    SharedScan::Callback asker(std::string name) {
        return [this, name](const SharedScan::Results& results) {
            served.push_back(name + (results ? ":" + std::to_string(results->size()) : ":none"));
        };
    }
};

const std::vector<ScanResult> TWO_RESULTS{{"Memory", Status::Ok, "40.0% RAM in use"},
                                          {"System tools", Status::Ok, "Available"}};

TEST(SharedScan, AskersWithinOneScanShareItInTheOrderTheyAsked) {
    ScanDesk desk;
    desk.scan.with_results(desk.asker("home"));
    desk.scan.with_results(desk.asker("warm-up"));
    ASSERT_EQ(desk.running.size(), 1u);
    EXPECT_TRUE(desk.served.empty());
    desk.running[0](TWO_RESULTS);
    EXPECT_EQ(desk.served, (std::vector<std::string>{"home:2", "warm-up:2"}));
    EXPECT_FALSE(desk.scan.running());

    desk.now += 29s;
    desk.scan.with_results(desk.asker("fresh enough"));
    EXPECT_EQ(desk.running.size(), 1u);
    EXPECT_EQ(desk.served.back(), "fresh enough:2");

    desk.now += 2s;  // 31 s after the scan
    desk.scan.with_results(desk.asker("too old"));
    EXPECT_EQ(desk.running.size(), 2u);
    EXPECT_EQ(desk.served.back(), "fresh enough:2");
}

TEST(SharedScan, AFailedScanServesNothingStoresNothingAndTheNextAskerTriesAgain) {
    ScanDesk desk;
    desk.scan.with_results(desk.asker("a"));
    desk.scan.with_results(desk.asker("b"));
    desk.running[0](std::nullopt);
    EXPECT_EQ(desk.served, (std::vector<std::string>{"a:none", "b:none"}));
    EXPECT_FALSE(desk.scan.cached());
    desk.scan.with_results(desk.asker("c"));
    EXPECT_EQ(desk.running.size(), 2u);
}

TEST(SharedScan, TheFullScansResultsServeTheNextAskers) {
    ScanDesk desk;
    desk.scan.store(TWO_RESULTS);
    desk.scan.with_results(desk.asker("home"));
    EXPECT_TRUE(desk.running.empty());
    EXPECT_EQ(desk.served, (std::vector<std::string>{"home:2"}));
    desk.scan.store({});  // an empty report refreshes nothing
    EXPECT_EQ(desk.scan.cached()->size(), 2u);
}

// ---------------------------------------------------------------- checks

ScanReport full_report() {
    ScanReport report;
    report.results = {{"Memory", Status::Ok, "50.0% RAM in use"},
                      {"CPU load", Status::Ok, "12.0% average load"},
                      {"Disk C:\\", Status::Warning, "Only 120.5 GB free"},
                      {"Disk G:\\", Status::Ok, "10.0 GB free"},
                      {"System tools", Status::Ok, "Available"}};
    SystemInfo info;
    info.os_name = "Windows";
    info.cpu_name = "AMD Ryzen 7 7800X3D 8-Core Processor";
    info.cpu_cores_physical = 8;
    info.cpu_cores_logical = 16;
    info.ram_total_gb = 16.0;
    info.ram_used_gb = 8.0;
    info.ram_percent = 50.4;
    info.disks = {{"C:\\", "C:\\", 931.5, 87.1}};
    report.info = info;
    report.uptime_s = 2 * 3600 + 5 * 60 + 30;
    report.temp = FolderSize{52428800, true};
    report.startup_count = 1;
    return report;
}

const Check* find(const std::vector<Check>& checks, const std::string& title) {
    for (const auto& check : checks) {
        if (check.title == title) return &check;
    }
    return nullptr;
}

TEST(ScanChecks, TheReportBecomesTheCardsInTheirOrder) {
    const std::vector<Check> checks = build_scan_checks(full_report(), {});
    std::vector<std::string> titles;
    for (const auto& check : checks) titles.push_back(check.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Memory", "CPU", "Disk C:\\", "Disk G:\\", "Temporary files",
                                                "Startup apps", "Uptime"}));

    const Check& memory = checks[0];
    EXPECT_EQ(memory.detail, "8.0 of 16.0 GB in use (50%)");
    EXPECT_DOUBLE_EQ(*memory.usage, 0.504);
    EXPECT_FALSE(memory.action);

    EXPECT_EQ(checks[1].detail, "12.0% average load  \xC2\xB7  8 cores / 16 threads");
    EXPECT_EQ(checks[1].note, "AMD Ryzen 7 7800X3D 8-Core Processor");

    const Check& c_drive = checks[2];
    EXPECT_EQ(c_drive.detail, "120.5 GB free of 932 GB");
    EXPECT_DOUBLE_EQ(*c_drive.usage, 0.871);
    EXPECT_EQ(c_drive.note, "Running low on space. Clear temporary files or uninstall apps you don't use.");
    EXPECT_EQ(c_drive.action->page, "fix_repair");
    // A disk the snapshot does not list keeps the basic detail and has no bar.
    EXPECT_EQ(checks[3].detail, "10.0 GB free");
    EXPECT_FALSE(checks[3].usage);

    EXPECT_EQ(checks[4].detail, "50 MB in your temp folder");
    EXPECT_EQ(checks[4].status, Status::Ok);
    EXPECT_EQ(checks[5].detail, "1 app launch with Windows");
    EXPECT_EQ(checks[6].detail, "Running for 2 h 5 min since last restart");
}

TEST(ScanChecks, EachReadingHasItsThreshold) {
    struct Case {
        const char* name;
        std::function<void(ScanReport&)> change;
        const char* title;
        Status status;
        const char* detail;
        const char* action;
    };
    const Case cases[] = {
        {"a big temp folder", [](ScanReport& r) { r.temp = FolderSize{static_cast<std::uint64_t>(1.2 * GIB), true}; },
         "Temporary files", Status::Warning, "1.2 GB in your temp folder", "Clear temp files"},
        {"a temp walk out of time", [](ScanReport& r) { r.temp = FolderSize{300 * 1024 * 1024, false}; },
         "Temporary files", Status::Ok, "At least 0.3 GB in your temp folder", ""},
        {"twelve startup apps", [](ScanReport& r) { r.startup_count = 12; }, "Startup apps", Status::Ok,
         "12 apps launch with Windows", ""},
        {"thirteen startup apps", [](ScanReport& r) { r.startup_count = 13; }, "Startup apps", Status::Warning,
         "13 apps launch with Windows", "Startup Apps"},
        {"up for 90 seconds", [](ScanReport& r) { r.uptime_s = 90; }, "Uptime", Status::Ok,
         "Running for 1 min since last restart", ""},
        {"up for 59 seconds", [](ScanReport& r) { r.uptime_s = 59; }, "Uptime", Status::Ok,
         "Running for 0 min since last restart", ""},
        {"up for 15 days", [](ScanReport& r) { r.uptime_s = 15 * 86400 + 3 * 3600; }, "Uptime", Status::Warning,
         "Running for 15 d 3 h since last restart", ""},
        {"memory short without a snapshot",
         [](ScanReport& r) {
             r.info.reset();
             r.results[0] = {"Memory", Status::Warning, "80.0% RAM in use"};
         },
         "Memory", Status::Warning, "80.0% RAM in use", "Startup Apps"},
        {"no systeminfo", [](ScanReport& r) { r.results.back() = system_tools_check(false); }, "System tools",
         Status::Warning, "Limited on this OS", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanReport report = full_report();
        c.change(report);
        const auto checks = build_scan_checks(report, {});
        const Check* check = find(checks, c.title);
        ASSERT_TRUE(check);
        EXPECT_EQ(check->status, c.status);
        EXPECT_EQ(check->detail, c.detail);
        EXPECT_EQ(check->action ? check->action->label : "", c.action);
    }
    EXPECT_FALSE(find(build_scan_checks(full_report(), {}), "System tools"));
    EXPECT_TRUE(build_scan_checks(ScanReport{}, {}).empty());
}

TEST_F(Gamer, TheFileCheckCardTellsTheTimeTakenAndWhereTheLogIs) {
    SfcState sfc;
    sfc.result = SfcOutcome{Status::Ok, "No integrity violations found."};
    sfc.duration_s = 125.7;
    Check card = build_scan_checks({}, sfc).back();
    EXPECT_EQ(card.title, "System files (sfc /scannow)");
    EXPECT_EQ(card.note, "Took 02:05   \xC2\xB7   Log: %windir%\\Logs\\CBS\\CBS.log");
    EXPECT_FALSE(card.action);

    sfc.result = SfcOutcome{Status::Warning, "Skipped \xE2\x80\x94 needs administrator rights. Restart Quarvel as "
                                             "administrator (Settings) to check system files."};
    sfc.duration_s = 0;
    card = build_scan_checks({}, sfc).back();
    EXPECT_EQ(card.note, "Log: %windir%\\Logs\\CBS\\CBS.log");
    ASSERT_TRUE(card.action);
    EXPECT_EQ(card.action->label, "Open Settings");
    EXPECT_EQ(card.action->page, "settings");
}

TEST(ScanReportText, BracketsPadTheStatusToEightAndOnlyProblemsKeepTheirNote) {
    std::vector<Check> checks{
        {"Disk C:\\", Status::Critical, "Only 2.0 GB free", "Running low on space.", 0.99, std::nullopt},
        {"Uptime", Status::Warning, "Running for 15 d 3 h since last restart", "", std::nullopt, std::nullopt},
        {"CPU", Status::Ok, "12.0% average load", "AMD Ryzen 7", std::nullopt, std::nullopt},
    };
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 4;
    when.tm_hour = 9;
    when.tm_min = 7;
    EXPECT_EQ(scan_report_text(checks, 72, when, 6125.9),
              "Quarvel PC scan, 2026-03-04 09:07, took 102:05\n"
              "Health score: 72%\n"
              "\n"
              "[CRITICAL] Disk C:\\: Only 2.0 GB free\n"
              "           Running low on space.\n"
              "[WARNING ] Uptime: Running for 15 d 3 h since last restart\n"
              "[OK      ] CPU: 12.0% average load");
}

}  // namespace
}  // namespace quarvel::diagnostics
