// The BIOS page on the simulated PC: the details scan and where its result lands,
// the recommendation rows against the states Windows reports, the DEP row, the
// firmware restart and the export.

#include "pages/bios_page.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QLabel>

#include "firmware/bios_recommendations.h"
#include "firmware/bios_states.h"
#include "firmware/firmware_actions.h"
#include "platform/sim/sim_firmware.h"
#include "platform/text.h"
#include "shell/gradient_widgets.h"
#include "shell/user_dialogs.h"
#include "store/app_settings.h"
#include "ui_test_support.h"
#include "../label_colour.h"

namespace quarvel::pages {
namespace {

using namespace config;
using testing::pump_until;
using testing::Session;

// The id that open_feature takes to show this page.
constexpr const char* PAGE = "bios_optimization";
// Also the tail of the row's widget names, as in "bios:apply:NX / Execute Disable Bit", and the
// start of its log lines.
constexpr const char* NX_ROW = "NX / Execute Disable Bit";

// Each test builds its own Session in its body, not in the fixture, so that it can first change
// what the simulated PC will report. The page starts reading states as soon as it is shown.
class BiosPage : public ::testing::Test {
protected:
    std::shared_ptr<platform::sim::SimPc> pc = platform::sim::SimPc::create();

    // On the page shown now: a page left behind lingers a moment, hidden, before it goes.
    template <class Widget = QPushButton>
    static Widget* find(const Session& session, const QString& name) {
        // Gives null when nothing of that type and name is on the panel. A pointer found here
        // belongs to the page shown at that moment, so look widgets up again after open_feature.
        return session.dash->active_panel()->findChild<Widget*>(name);
    }
    static QString label_text(const Session& session, const QString& name) {
        auto* label = find<QLabel>(session, name);
        // A missing label yields a text that names it, so a comparison fails readably and a
        // pump_until condition just stays false, with no null to dereference.
        return label ? label->text() : QString("(no label %1)").arg(name);
    }
    static bool colored(const Session& session, const QString& name, std::string_view color) {
        auto* label = find<QLabel>(session, name);
        return quarvel::testing::label_in_colour(label, color);
    }
    static QString badge(const Session& session, const char* row) {
        return label_text(session, QString("bios:badge:") + row);
    }
    // Sends real mouse events, which any QWidget can take. The tests use it for the
    // GradientButton, and call click() on the plain push buttons.
    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
    // Confirms without letting any event through: a worker's answer cannot have landed yet.
    static void confirm_now(const Session& session) {
        // click() emits its signal before it returns, so the next line of a test sees what the
        // page did at once, such as disabling a button.
        session.confirmation()->findChild<QPushButton*>("confirmConfirm")->click();
    }

    // What PowerShell prints for the feature-state query from now on.
    void answer_states(platform::sim::CommandAnswer answer) {
        // These arguments have to match the command the page runs for its states. Set the answer
        // before building the Session, or the first query may already have had the usual one.
        pc->answer({"powershell", "-NoProfile", "-NoLogo", "-NonInteractive", "-Command",
                    std::string(firmware::BIOS_STATES_SCRIPT)},
                   std::move(answer));
    }
};

TEST_F(BiosPage, ScanShowsTheDetailsAndTheStatesMarkEachRow) {
    Session session(pc, add_bios_page, PAGE);
    auto* scan = find<shell::GradientButton>(session, "bios:scan");
    auto* exporter = find(session, "bios:export");
    // The dash is the placeholder for details not yet scanned, and export stays off for as long as
    // there are none.
    EXPECT_EQ(label_text(session, "bios:value:CPU"), "\xE2\x80\x94");
    EXPECT_EQ(label_text(session, "bios:status"), "Ready to scan");
    EXPECT_FALSE(exporter->isEnabled());

    // The states come from the simulated PC: SMT on, virtualisation on, XMP off.
    ASSERT_TRUE(pump_until([&] { return badge(session, "SMT / Hyper-Threading") == "OPTIMAL"; }));
    // Only the SMT badge is waited for. One query brings the states of all rows, so the others are
    // drawn by then as well.
    EXPECT_EQ(badge(session, "IOMMU / VT-d"), "OPTIMAL");
    EXPECT_EQ(badge(session, "SVM Mode / VT-x"), "OPTIMAL");
    EXPECT_EQ(badge(session, "XMP / EXPO (Memory Profile)"), "CHANGE");
    // The row compares the speed the memory runs at, 2133, with the 3600 it could reach. The
    // details scan below shows the 3600 as RAM SPEED.
    EXPECT_EQ(label_text(session, "bios:current:XMP / EXPO (Memory Profile)"), "Off (2133 MHz of 3600 MHz)");
    EXPECT_TRUE(colored(session, "bios:current:XMP / EXPO (Memory Profile)", COLOR_WARNING));
    for (const char* row : {"CPPC Preferred Cores", "Global C-States", "PSS Support (Cool'n'Quiet)"}) {
        EXPECT_EQ(badge(session, row), "CHECK IN BIOS") << row;
        EXPECT_EQ(label_text(session, QString("bios:current:") + row), "Not readable from Windows") << row;
    }

    click(scan);
    // Checked with no events pumped since the click: the page shows the scan as running before its
    // result can land, and the disabled button prevents a second scan.
    EXPECT_EQ(scan->text(), "Scanning...");
    EXPECT_FALSE(scan->isEnabled());
    EXPECT_EQ(label_text(session, "bios:status"), "Reading system firmware info...");
    ASSERT_TRUE(pump_until([&] { return label_text(session, "bios:status") == "Scan complete."; }));
    EXPECT_TRUE(colored(session, "bios:status", COLOR_SUCCESS));
    EXPECT_EQ(scan->text(), "Scan BIOS");
    EXPECT_TRUE(scan->isEnabled());
    EXPECT_EQ(label_text(session, "bios:value:CPU"), "AMD Ryzen 7 5800X3D 8-Core Processor");
    EXPECT_EQ(label_text(session, "bios:value:PLATFORM"), "AMD Ryzen");
    EXPECT_EQ(label_text(session, "bios:value:RAM SPEED"), "3600 MHz");
    EXPECT_EQ(label_text(session, "bios:value:COMPATIBILITY"), "AMI Compatible");
    EXPECT_TRUE(colored(session, "bios:value:COMPATIBILITY", COLOR_SUCCESS));
    EXPECT_TRUE(exporter->isEnabled());

    // Kept for the dashboard's life: the next visit shows them without a scan.
    session.dash->open_feature("home");
    session.dash->open_feature(PAGE);
    // These are new widgets on a rebuilt page, so the text can only come from details held outside
    // the page. The exporter pointer from above belongs to the old page, hence the new lookup.
    EXPECT_EQ(label_text(session, "bios:value:MOTHERBOARD"), "ASUSTeK COMPUTER INC. ROG STRIX B550-F GAMING (WI-FI)");
    EXPECT_TRUE(find(session, "bios:export")->isEnabled());
}

TEST_F(BiosPage, AScanThatReadsNothingSaysSoAndLeavesExportOff) {
    {
        // The inner block gives the lock back before the session starts its own work on the same
        // PC.
        std::lock_guard guard(pc->lock());
        // An empty object leaves the scan no field to read, which must count as a failure and not
        // as a scan full of "Unknown".
        pc->state()["firmware"] = nlohmann::ordered_json::object();
        pc->changed();
    }
    Session session(pc, add_bios_page, PAGE);
    click(find<shell::GradientButton>(session, "bios:scan"));
    ASSERT_TRUE(pump_until(
        [&] { return label_text(session, "bios:status") == "Couldn't read firmware info on this system."; }));
    EXPECT_TRUE(colored(session, "bios:status", COLOR_DANGER));
    EXPECT_EQ(label_text(session, "bios:value:CPU"), "\xE2\x80\x94");
    // The scan did finish, but there are no details to write, so export must not come on with it.
    EXPECT_FALSE(find(session, "bios:export")->isEnabled());
}

TEST_F(BiosPage, AStateReadThatGivesNothingLeavesEveryRowToTheBios) {
    // A failing exit code, no output and an error text: the page has to treat this as no states at
    // all.
    answer_states({1, "", "Get-CimInstance : The WS-Management service cannot process the request."});
    Session session(pc, add_bios_page, PAGE);
    // A row with no state reads "CHECK IN BIOS" too, so waiting for that badge could end before
    // the query had failed. Settling waits for the work itself.
    ASSERT_TRUE(pump_until([&] { return session.dash->settled(); }));
    // Walks the table, so rows added later are covered, and the NX row is included.
    for (const auto& group : firmware::BIOS_RECOMMENDATIONS) {
        for (const auto& row : group.rows) {
            EXPECT_EQ(badge(session, row.name.c_str()), "CHECK IN BIOS") << row.name;
            EXPECT_EQ(label_text(session, QString::fromStdString("bios:current:" + row.name)),
                      "Not readable from Windows");
        }
    }
}

TEST_F(BiosPage, AScanFillsThePageShownWhenItEndsAndIsDroppedElsewhere) {
    Session session(pc, add_bios_page, PAGE);
    // Results come back through the UI thread's events: nothing lands before the pump.
    click(find<shell::GradientButton>(session, "bios:scan"));
    // Leaving before any pump means the result arrives while another page is shown.
    session.dash->open_feature("home");
    ASSERT_TRUE(pump_until([&] { return session.dash->settled(); }));
    session.dash->open_feature(PAGE);
    // A result that lands elsewhere is thrown away, not kept for the next visit. Only details that
    // reached the page survive, as in the first test.
    EXPECT_EQ(label_text(session, "bios:value:CPU"), "\xE2\x80\x94");
    EXPECT_EQ(label_text(session, "bios:status"), "Ready to scan");
    // Dropping the result must still end the running state, or the button would stay disabled for
    // good.
    EXPECT_TRUE(find<shell::GradientButton>(session, "bios:scan")->isEnabled());

    // Started before a rebuild: the new page shows it running, then its result.
    click(find<shell::GradientButton>(session, "bios:scan"));
    // Away and back with no pump between, so the scan is still running when the new page is built.
    session.dash->open_feature("home");
    session.dash->open_feature(PAGE);
    auto* scan = find<shell::GradientButton>(session, "bios:scan");
    // The new page never saw the click, so the running state has to live outside the page.
    EXPECT_EQ(scan->text(), "Scanning...");
    EXPECT_FALSE(scan->isEnabled());
    ASSERT_TRUE(pump_until([&] { return label_text(session, "bios:status") == "Scan complete."; }));
    EXPECT_EQ(label_text(session, "bios:value:CPU"), "AMD Ryzen 7 5800X3D 8-Core Processor");
    EXPECT_TRUE(scan->isEnabled());
}

TEST_F(BiosPage, DepRowIsDrawnFromTheRecordUntilBcdeditAnswers) {
    // bcdedit says AlwaysOn, the record knows nothing: the row first shows the record.
    {
        std::lock_guard guard(pc->lock());
        // Changes the boot policy behind the record's back: Windows says AlwaysOn while the store
        // has no mark.
        pc->state()["firmware"]["boot"]["nx"] = "AlwaysOn";
        pc->changed();
    }
    Session session(pc, add_bios_page, PAGE);
    auto* apply = find(session, QString("bios:apply:") + NX_ROW);
    // Read before any pump, so bcdedit's answer cannot have arrived and the button reflects the
    // record alone.
    EXPECT_EQ(apply->text(), "Apply");
    ASSERT_TRUE(pump_until([&] {
        // Looked up afresh on each turn, with a null check, because drawing the answer may replace
        // the button that apply points to.
        auto* shown = find(session, QString("bios:apply:") + NX_ROW);
        return shown && shown->text() == "Applied";
    }));
    EXPECT_TRUE(find(session, QString("bios:revert:") + NX_ROW)->isEnabled());
}

TEST_F(BiosPage, ARecordedDepPolicyPutBackShowsResetByWindowsUntilReapplied) {
    Session session(pc, add_bios_page, PAGE);
    store::mark_applied("bios:nx_dep");
    // Writing to the store doesn't redraw a page already shown. Opening it again builds the row
    // from the new record, and the settling below lets bcdedit contradict it with OptIn.
    session.dash->open_feature(PAGE);
    ASSERT_TRUE(pump_until([&] { return session.dash->settled(); }));
    EXPECT_EQ(platform::sim::boot_nx_policy(*pc), "OptIn");
    const QString status = QString("bios:row-status:") + NX_ROW;
    auto* apply = find(session, QString("bios:apply:") + NX_ROW);
    // Both buttons stay usable in this state: one puts the policy back, the other can still drop
    // the change.
    EXPECT_EQ(apply->text(), "Re-apply");
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_TRUE(find(session, QString("bios:revert:") + NX_ROW)->isEnabled());
    EXPECT_EQ(label_text(session, status), "Reset by Windows");
    EXPECT_TRUE(colored(session, status, COLOR_WARNING));

    apply->click();
    session.answer(true);
    ASSERT_TRUE(pump_until([&] { return label_text(session, status) == firmware::DEP_APPLIED; }));
    EXPECT_EQ(platform::sim::boot_nx_policy(*pc), "AlwaysOn");
    // Found again, since the row may have been redrawn once the action ended.
    EXPECT_EQ(find(session, QString("bios:apply:") + NX_ROW)->text(), "Applied");
}

TEST_F(BiosPage, DepAppliesAndRevertsAfterAskingAndRecordsIt) {
    Session session(pc, add_bios_page, PAGE);
    ASSERT_TRUE(pump_until([&] { return session.dash->settled(); }));
    const QString status = QString("bios:row-status:") + NX_ROW;

    find(session, QString("bios:apply:") + NX_ROW)->click();
    ASSERT_NE(session.confirmation(), nullptr);
    // Declining must leave the boot policy as it was. The log count at the end shows that it isn't
    // logged either.
    session.answer(false);
    EXPECT_EQ(platform::sim::boot_nx_policy(*pc), "OptIn") << "cancelled";

    find(session, QString("bios:apply:") + NX_ROW)->click();
    session.answer(true);
    // The status text is awaited because the outcome arrives through events. The policy and the
    // record are checked only after it.
    ASSERT_TRUE(pump_until([&] { return label_text(session, status) == firmware::DEP_APPLIED; }));
    EXPECT_TRUE(colored(session, status, COLOR_SUCCESS));
    EXPECT_EQ(find(session, QString("bios:apply:") + NX_ROW)->text(), "Applied");
    EXPECT_EQ(platform::sim::boot_nx_policy(*pc), "AlwaysOn");
    EXPECT_TRUE(store::is_marked_applied("bios:nx_dep"));

    find(session, QString("bios:revert:") + NX_ROW)->click();
    session.answer(true);
    ASSERT_TRUE(pump_until([&] { return label_text(session, status) == firmware::DEP_REVERTED; }));
    // Back to "Apply" and not "Re-apply": the revert cleared the record along with the policy, so
    // nothing is left to disagree.
    EXPECT_EQ(find(session, QString("bios:apply:") + NX_ROW)->text(), "Apply");
    EXPECT_EQ(platform::sim::boot_nx_policy(*pc), "OptIn");
    EXPECT_FALSE(store::is_marked_applied("bios:nx_dep"));
    const auto log = session.dash->activity_log().entries();
    // Two entries for three clicks: one apply and one revert, with the cancelled question absent.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].message, std::string(NX_ROW) + ": " + firmware::DEP_REVERTED);
}

TEST_F(BiosPage, RestartIsAskedForOffTheUiThreadFromEitherPlace) {
    Session session(pc, add_bios_page, PAGE);
    ASSERT_TRUE(pump_until([&] { return session.dash->settled(); }));  // the rows drawn with their states
    auto* restart = find(session, "bios:restart");
    restart->click();
    ASSERT_NE(session.confirmation(), nullptr);
    session.answer(false);
    // Cancelling sends nothing, so the single request counted further down comes from the
    // confirmed click.
    EXPECT_EQ(platform::sim::firmware_restart_requests(*pc), 0);

    restart->click();
    confirm_now(session);
    EXPECT_FALSE(restart->isEnabled());  // until the answer is back on this thread
    ASSERT_TRUE(pump_until([&] { return restart->isEnabled(); }));
    EXPECT_EQ(label_text(session, "bios:status"), firmware::FIRMWARE_RESTARTING);
    EXPECT_EQ(platform::sim::firmware_restart_requests(*pc), 1);

    // From here the same restart is refused, which shows the failure path from a row's own button.
    pc->set_elevated(false);
    const QString row = "CPPC Preferred Cores";
    auto* change = find(session, "bios:change:" + row);
    change->click();
    ASSERT_NE(session.confirmation(), nullptr);
    EXPECT_EQ(session.confirmation()->windowTitle(), "Change CPPC Preferred Cores in BIOS");
    confirm_now(session);
    EXPECT_FALSE(change->isEnabled());
    // A refusal must enable the button again too, so the user can retry.
    ASSERT_TRUE(pump_until([&] { return change->isEnabled(); }));
    // The answer goes to the status of the row that asked, while the page's own restart button
    // reports in "bios:status".
    EXPECT_EQ(label_text(session, "bios:row-status:" + row), "Access is denied.(5)");
    EXPECT_TRUE(colored(session, "bios:row-status:" + row, COLOR_DANGER));
    EXPECT_EQ(platform::sim::firmware_restart_requests(*pc), 1);
    const auto log = session.dash->activity_log().entries();
    ASSERT_EQ(log.size(), 2u);
    // Both places log under the same "Restart to BIOS" prefix. The row's name appears in its
    // question and its status but not in the log.
    EXPECT_EQ(log[0].message, std::string("Restart to BIOS: ") + firmware::FIRMWARE_RESTARTING);
    EXPECT_EQ(log[1].message, "Restart to BIOS: Access is denied.(5)");
    EXPECT_FALSE(log[1].ok);
}

TEST_F(BiosPage, ExportAsksWhereAndWritesTheDetails) {
    Session session(pc, add_bios_page, PAGE);
    click(find<shell::GradientButton>(session, "bios:scan"));
    ASSERT_TRUE(pump_until([&] { return label_text(session, "bios:status") == "Scan complete."; }));
    const auto folder = pc->folder(platform::KnownFolder::Desktop);
    std::filesystem::create_directories(folder);
    // Empty stands for a cancelled dialog. The lambda below captures it by reference, so assigning
    // a path changes what the next dialog returns.
    std::optional<std::filesystem::path> answer;
    std::vector<shell::SaveFileRequest> asked;
    // Declared after answer and asked, so it is destroyed before the two variables its lambda
    // refers to.
    shell::ScopedUserDialogs dialogs({.save_file = [&](QWidget*, const shell::SaveFileRequest& request) {
        asked.push_back(request);
        return answer;
    }});

    find(session, "bios:export")->click();  // cancelled
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Export BIOS info");
    EXPECT_EQ(asked[0].suggested_name, "quarvel_bios_info.txt");
    // Cancelling leaves the status line as the scan left it and writes nothing to the log.
    EXPECT_EQ(label_text(session, "bios:status"), "Scan complete.");
    EXPECT_TRUE(session.dash->activity_log().entries().empty());

    answer = folder / "quarvel_bios_info.txt";
    find(session, "bios:export")->click();
    // Read without pumping: unlike the scan and the restart, the export has finished by the time
    // click() returns.
    EXPECT_EQ(label_text(session, "bios:status"), "Exported.");
    EXPECT_TRUE(colored(session, "bios:status", COLOR_SUCCESS));
    EXPECT_TRUE(std::filesystem::exists(*answer));

    answer = folder / "bios notes";  // typed without an extension
    find(session, "bios:export")->click();
    // The page adds the extension when the chosen name has none, so "bios notes" is written as
    // "bios notes.txt".
    EXPECT_TRUE(std::filesystem::exists(folder / "bios notes.txt"));

    answer = folder / "missing" / "out.txt";
    find(session, "bios:export")->click();
    EXPECT_TRUE(colored(session, "bios:status", COLOR_DANGER));
    const auto log = session.dash->activity_log().entries();
    // Three entries for four clicks: the export, the one without an extension and the failure. The
    // cancelled dialog left none.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].message, "Export BIOS info: Exported to " + platform::path_utf8(folder / "quarvel_bios_info.txt"));
    // The log repeats the failure text from the status line behind its prefix, so both give the
    // same reason.
    EXPECT_EQ(log[2].message, "Export BIOS info: " + label_text(session, "bios:status").toStdString());
    EXPECT_FALSE(log[2].ok);
}

TEST_F(BiosPage, ElsewhereOnlySaysItIsForWindows) {
    Session session(pc, add_bios_page, PAGE);
    // The commands of the first, Windows, visit must be over before the log is cleared, or a late
    // one would look as if the second visit had run it.
    ASSERT_TRUE(pump_until([&] { return session.dash->settled(); }));
    auto system = pc->system();
    system->windows = false;
    // Holds until the end of the test and is undone before the session is destroyed, since it was
    // created later.
    platform::ScopedSystem elsewhere(system);
    pc->clear_command_log();
    // Going home first makes the page be built again, now on a system that isn't Windows.
    session.dash->open_feature("home");
    session.dash->open_feature(PAGE);
    QStringList shown;
    for (auto* label : session.dash->active_panel()->findChildren<QLabel*>()) shown << label->text();
    // Compares every label on the panel, so a leftover details field or row would fail the test as
    // surely as a wrong message.
    EXPECT_EQ(shown, QStringList{"BIOS/firmware info is only available on Windows."});
    ASSERT_TRUE(pump_until([&] { return session.dash->settled(); }));
    // Checked after settling, so a command started in the background would have been caught as
    // well.
    EXPECT_TRUE(pc->command_log().empty());
}

}  // namespace
}  // namespace quarvel::pages
