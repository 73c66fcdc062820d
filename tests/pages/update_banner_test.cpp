#include "pages/update_banner.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "platform/loopback_server.h"
#include "platform/sim/sim_update_site.h"
#include "platform/text.h"
#include "shell/gradient_widgets.h"
#include "shell/theme.h"
#include "store/app_settings.h"
#include "ui_test_support.h"
#include "updates/installer_download.h"
#include "updates/update_info.h"
#include "../label_colour.h"

namespace quarvel::pages {
namespace {

namespace fs = std::filesystem;
using platform::sim::SimRelease;
using platform::sim::SimUpdateSite;
using testing::pump_until;

// A quiet check soon after the window opens, for the tests that wait for one.
constexpr std::chrono::milliseconds SOON_AFTER_START{100};

// One run of the program against the simulated site, its preferences saved in
// the machine's own store as the real program saves them. The quiet check comes
// `first_check` after the window opens.
struct ProgramRun {
    explicit ProgramRun(const std::shared_ptr<platform::sim::SimPc>& pc,
                        std::chrono::milliseconds first_check = FIRST_UPDATE_CHECK)
        : guard(pc->system()) {
        testing::test_app();
        shell::DashboardSetup setup;
        add_update_checks(setup.parts);
        for (auto& job : setup.parts.startup) job.delay = first_check;
        setup.prefs = store::load_prefs();
        setup.save_prefs = [](const nlohmann::ordered_json& prefs) { return store::save_prefs(prefs); };
        dash = std::make_unique<shell::Dashboard>(std::move(setup), nullptr);
        dash->resize(1280, 860);
        dash->show();
        dash->open_feature("home");
    }
    ~ProgramRun() { pump_until([&] { return dash->settled(); }); }

    QWidget* banner() const { return dash->findChild<QWidget*>("updateBanner"); }
    bool banner_shown() const { return banner() && banner()->isVisible(); }
    shell::GradientButton* action() const { return dash->findChild<shell::GradientButton*>("updateAction"); }
    QLabel* notes() const { return dash->findChild<QLabel*>("updateNotes"); }
    QPushButton* dismiss() const { return dash->findChild<QPushButton*>("updateDismiss"); }
    shell::GradientButton* sidebar() const { return dash->update_button(); }
    void click_sidebar() const { QTest::mouseClick(sidebar(), Qt::LeftButton); }
    void click_action() const { QTest::mouseClick(action(), Qt::LeftButton); }

    platform::ScopedSystem guard;
    std::unique_ptr<shell::Dashboard> dash;
};

class UpdateBanner : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(site);
        updates::use_update_site({site->manifest_url(), site->page_url()});
        // The user does not want settings remembered: the update memory is kept all the same.
        store::save_prefs({{"remember_settings", false}});
    }
    void TearDown() override {
        updates::use_update_site({config::update_manifest_url(), config::update_page_url()});
    }

    static SimRelease quick(SimRelease release = {}) {
        release.download_time = std::chrono::milliseconds(600);
        return release;
    }
    fs::path temp() const { return pc->folder(platform::KnownFolder::Temp); }
    std::vector<std::string> names_in(const fs::path& folder) const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
        return names;
    }
    // A sidebar check to its end: its outcome's text and colour.
    static std::pair<QString, QColor> sidebar_outcome(ProgramRun& run) {
        run.click_sidebar();
        EXPECT_EQ(run.sidebar()->text(), "Checking...");
        EXPECT_FALSE(run.sidebar()->isEnabled());
        pump_until([&] { return run.sidebar()->isEnabled(); });
        return {run.sidebar()->text(), run.sidebar()->shown_text_color()};
    }

    std::shared_ptr<platform::sim::SimPc> pc = platform::sim::SimPc::create({.default_machine = false});
    platform::ScopedSystem guard{pc->system()};
    std::unique_ptr<SimUpdateSite> site = SimUpdateSite::start(*pc, quick());
};

TEST_F(UpdateBanner, AQuietCheckShowsTheReleaseAndADismissalHoldsAcrossARestartUntilAManualCheck) {
    {
        ProgramRun run(pc, SOON_AFTER_START);
        ASSERT_TRUE(pump_until([&] { return run.banner_shown(); }));
        EXPECT_EQ(run.action()->text(), "Update now");
        EXPECT_EQ(run.notes()->text(), shell::qstring("  \xC2\xB7  " + site->release().notes));
        auto* timer = run.dash->findChild<QTimer*>("quietUpdateTimer");
        ASSERT_NE(timer, nullptr);
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(std::chrono::milliseconds(timer->intervalAsDuration()), std::chrono::hours(3));

        QTest::mouseClick(run.dismiss(), Qt::LeftButton);
        EXPECT_TRUE(pump_until([&] { return !run.banner(); }));
        run.dash->flush_prefs();
    }
    EXPECT_EQ(store::load_prefs()["dismissed_update"], "build-2");
    EXPECT_EQ(store::load_prefs()["remember_settings"], false);

    ProgramRun again(pc, SOON_AFTER_START);
    const int manifests = site->requests(SimUpdateSite::Document::Manifest);
    ASSERT_TRUE(pump_until([&] {
        return site->requests(SimUpdateSite::Document::Manifest) > manifests &&
               again.dash->findChild<QTimer*>("quietUpdateTimer") != nullptr;
    }));
    EXPECT_FALSE(again.banner());

    const auto [text, color] = sidebar_outcome(again);
    EXPECT_EQ(text, "Update available");
    EXPECT_EQ(color, shell::qcolor(config::COLOR_WARNING));
    EXPECT_TRUE(again.banner_shown());
    ASSERT_TRUE(pump_until([&] { return again.sidebar()->text() == "Check for updates"; }));
    EXPECT_EQ(again.sidebar()->shown_text_color(), shell::qcolor(config::COLOR_TEXT));
}

TEST_F(UpdateBanner, TheSidebarCheckShowsEachOutcome) {
    ProgramRun run(pc);
    site->publish(quick({.build = 1}));
    auto current = sidebar_outcome(run);
    EXPECT_EQ(current.first, "You're up to date \xE2\x9C\x93");
    EXPECT_EQ(current.second, shell::qcolor(config::COLOR_SUCCESS));

    site->set_down(true);
    ASSERT_TRUE(pump_until([&] { return run.sidebar()->text() == "Check for updates"; }));
    auto error = sidebar_outcome(run);
    EXPECT_EQ(error.first, "Couldn't check");
    EXPECT_EQ(error.second, shell::qcolor(config::COLOR_DANGER));
}

TEST_F(UpdateBanner, AVerifiedDownloadShowsItsProgressAndHandsOverToTheHeldInstaller) {
    ProgramRun run(pc);
    check_for_updates(*run.dash, true);
    ASSERT_TRUE(pump_until([&] { return run.banner_shown(); }));
    run.click_action();
    EXPECT_FALSE(run.action()->isEnabled());
    std::set<QString> seen;
    ASSERT_TRUE(pump_until([&] {
        seen.insert(run.action()->text());
        return run.action()->text() == "Installing...";
    }));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const QString& text) {
        return text.startsWith("Downloading... ") && text != "Downloading... 0%" && text != "Downloading... 100%";
    }));
    EXPECT_EQ(run.notes()->text(), "  \xC2\xB7  The new version starts by itself when the update is done.");

    const auto calls = pc->elevated_calls();
    ASSERT_EQ(calls.size(), 1u);
    const fs::path installer = temp() / "Quarvel-Setup-build-2.exe";
    EXPECT_EQ(calls[0].file, platform::path_utf8(installer));
    EXPECT_TRUE(calls[0].file_held);
    EXPECT_EQ(calls[0].show, 1);
    // An installed copy (its uninstaller beside it) is replaced in place: no /OldExe.
    EXPECT_EQ(calls[0].parameters, "/SILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /LOG=\"" +
                                       platform::path_utf8(temp() / "Quarvel-update.log") + "\"");
    EXPECT_FALSE(pc->held(installer));
    // The installer is deleted once it has ended, by a script started beside it.
    const auto cleanups = pc->shell_line_starts();
    ASSERT_EQ(cleanups.size(), 1u);
    EXPECT_TRUE(std::any_of(cleanups[0].environment.begin(), cleanups[0].environment.end(),
                            [&](const auto& variable) { return variable.value == platform::path_utf8(installer); }));
    ASSERT_TRUE(pump_until([&] { return !run.dash->isVisible(); }));  // the window closes for the installer
}

TEST_F(UpdateBanner, ATamperedInstallerIsRefusedWithItsReasonAndLeavesNothingBehind) {
    site->publish(quick({.tampered = true}));
    ProgramRun run(pc);
    check_for_updates(*run.dash, true);
    ASSERT_TRUE(pump_until([&] { return run.banner_shown(); }));
    run.click_action();
    ASSERT_TRUE(pump_until([&] { return run.action()->isEnabled(); }));
    EXPECT_EQ(run.action()->text(), "Retry");
    EXPECT_EQ(run.notes()->text(), "  \xC2\xB7  Couldn't update: the file didn't match its checksum.");
    EXPECT_TRUE(quarvel::testing::label_in_colour(run.notes(), config::COLOR_DANGER));
    EXPECT_TRUE(pc->elevated_calls().empty());
    EXPECT_EQ(names_in(temp()), std::vector<std::string>{});
    EXPECT_EQ(site->requests(SimUpdateSite::Document::Installer), updates::DOWNLOAD_ATTEMPTS);
}

TEST_F(UpdateBanner, AnInstallerWithoutAChecksumIsKeptInDownloadsAndNeverStarted) {
    site->publish(quick({.checksum = false}));
    ProgramRun run(pc);
    check_for_updates(*run.dash, true);
    ASSERT_TRUE(pump_until([&] { return run.banner_shown(); }));
    run.click_action();
    ASSERT_TRUE(pump_until([&] { return run.action()->text() == "Downloaded \xE2\x9C\x93"; }));
    EXPECT_TRUE(pc->elevated_calls().empty());
    const fs::path kept = pc->folder(platform::KnownFolder::Downloads) / "Quarvel-Setup.exe";
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_EQ(names_in(temp()), std::vector<std::string>{});
    EXPECT_TRUE(run.notes()->text().contains("not started: the site gave no checksum to verify it against"));
    const auto shown = pc->shell_calls();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().verb, "show_in_folder");
    EXPECT_EQ(shown.back().target, platform::path_utf8(kept));
}

TEST_F(UpdateBanner, DuringADownloadAManualCheckKeepsItsBannerAndDismissingCancelsIt) {
    site->publish([] {
        SimRelease slow;
        slow.download_time = std::chrono::seconds(20);
        return slow;
    }());
    ProgramRun run(pc);
    check_for_updates(*run.dash, true);
    ASSERT_TRUE(pump_until([&] { return run.banner_shown(); }));
    QWidget* banner = run.banner();
    run.click_action();
    const fs::path part = temp() / "Quarvel-Setup-build-2.exe.part";
    ASSERT_TRUE(pump_until([&] { return fs::exists(part) && run.action()->text() != "Downloading... 0%"; }));

    run.click_sidebar();
    ASSERT_TRUE(pump_until([&] { return run.sidebar()->isEnabled(); }));
    EXPECT_EQ(run.sidebar()->text(), "Update available");
    EXPECT_EQ(run.banner(), banner);
    EXPECT_TRUE(run.action()->text().startsWith("Downloading... "));

    QTest::mouseClick(run.dismiss(), Qt::LeftButton);
    EXPECT_TRUE(pump_until([&] { return !run.banner(); }));
    ASSERT_TRUE(pump_until([&] { return run.dash->settled(); }));
    EXPECT_FALSE(fs::exists(part));
    EXPECT_TRUE(pc->elevated_calls().empty());
    EXPECT_EQ(names_in(temp()), std::vector<std::string>{});
}

TEST_F(UpdateBanner, ANewInstallerUnderTheSameBuildIsFoundByItsSize) {
    site->publish(quick({.build = std::nullopt, .notes = ""}));
    ProgramRun run(pc);
    auto first = sidebar_outcome(run);
    EXPECT_EQ(first.first, "You're up to date \xE2\x9C\x93");  // the baseline of this copy is recorded
    run.dash->flush_prefs();
    EXPECT_EQ(store::load_prefs()["installer_size"], site->release().installer_bytes);
    EXPECT_EQ(store::load_prefs()["exe_stamp"], updates::current_exe_stamp());

    SimRelease bigger = quick({.build = std::nullopt, .notes = ""});
    bigger.installer_bytes += 4096;
    site->publish(bigger);
    ASSERT_TRUE(pump_until([&] { return run.sidebar()->text() == "Check for updates"; }));
    auto second = sidebar_outcome(run);
    EXPECT_EQ(second.first, "Update available");
    ASSERT_TRUE(run.banner_shown());
    EXPECT_EQ(run.notes()->text(), "  \xC2\xB7  A new version is ready to install.");
}

TEST_F(UpdateBanner, AReleaseWithoutADownloadableInstallerOpensItsPageAndDownloadsNothing) {
    std::string error;
    const auto elsewhere = platform::LoopbackServer::start(
        0,
        [](const platform::ServerRequest& request) {
            if (request.path != "/version.json") return platform::ServerAnswer{404, {}, "missing"};
            return platform::ServerAnswer{
                200, {}, R"({"build": 2, "url": "https://example.test/files/Quarvel.zip"})"};
        },
        error);
    ASSERT_TRUE(elsewhere) << error;
    updates::use_update_site({elsewhere->base_url() + "/version.json", elsewhere->base_url() + "/download.html"});
    ProgramRun run(pc);
    check_for_updates(*run.dash, true);
    ASSERT_TRUE(pump_until([&] { return run.banner_shown(); }));
    EXPECT_EQ(run.action()->text(), "Open download page");
    EXPECT_EQ(run.action()->width(), 160);
    run.click_action();
    const auto calls = pc->shell_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].verb, "open_url");
    EXPECT_EQ(calls[0].target, "https://example.test/files/Quarvel.zip");
    EXPECT_TRUE(run.action()->isEnabled());
    EXPECT_EQ(names_in(temp()), std::vector<std::string>{});
}

TEST_F(UpdateBanner, LongNotesAreCutToOneLineOfTheirLimit) {
    SimRelease wordy = quick();
    wordy.notes = std::string(80, 'a') + "\n\n  " + std::string(80, 'b');
    site->publish(wordy);
    ProgramRun run(pc);
    check_for_updates(*run.dash, true);
    ASSERT_TRUE(pump_until([&] { return run.banner_shown(); }));
    EXPECT_EQ(run.notes()->text(),
              shell::qstring("  \xC2\xB7  " + std::string(80, 'a') + " " + std::string(38, 'b') + "\xE2\x80\xA6"));
}

}  // namespace
}  // namespace quarvel::pages
