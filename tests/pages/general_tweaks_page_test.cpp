/*
 * These tests operate the real page inside the dashboard on a simulated machine: they click
 * buttons, type into the search and answer dialogs. The page builds its cards and runs its actions
 * through the event loop, so the tests wait with pump_until() for a visible result before they
 * compare anything. The count, the sidebar badge, the applied record and the activity log must
 * then agree. Within a test, sessions can share one machine, so what an earlier session left there
 * is what the next one finds.
 */
#include "pages/general_tweaks_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/sim/sim_restore.h"
#include "shell/dashboard.h"
#include "shell/nav_row.h"
#include "store/app_settings.h"
#include "ui_test_support.h"

namespace quarvel::pages {
namespace {

using testing::pump_until;
using testing::Session;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as empty, so
// a search for an entry in it finds nothing.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The General tweaks page with its count and the sidebar badge.
struct TweaksSession : Session {
    // The settings are written out for the session instead of left to defaults, and a test that
    // needs another preference passes its own set.
    explicit TweaksSession(const std::shared_ptr<platform::sim::SimPc>& pc,
                           nlohmann::ordered_json prefs = {{"remember_settings", false}})
        : Session(pc, add_general_tweaks_page, "general_tweaks", std::move(prefs)) {}

    QString count() const { return find<QLabel>("tweak_count")->text(); }
    QString badge() const { return dash->nav_row("general_tweaks")->badge()->text(); }
    // The words beside the count; empty while hidden.
    QString reset_count() const {
        // isVisible() is also false while a parent is hidden, so the words count as absent
        // whenever the user could not see them.
        auto* label = find<QLabel>("tweak_reset_count");
        return label->isVisible() ? label->text() : QString();
    }
};

class GeneralTweaksPageTest : public ::testing::Test {
protected:
    // The test framework creates a new fixture object for each test, so no test sees the changes
    // of another.
    std::shared_ptr<platform::sim::SimPc> pc = platform::sim::SimPc::create();
};

TEST_F(GeneralTweaksPageTest, OpensOnTheRememberedTabOrOnAllTweaksWithoutOne) {
    const std::pair<nlohmann::ordered_json, std::string> starts[] = {
        {{{"remember_settings", false}, {"tweaks_filter", "QOL"}}, "QOL"},
        {{{"remember_settings", false}}, "all"},
    };
    for (const auto& [prefs, filter] : starts) {
        SCOPED_TRACE(filter);
        Session session(pc, add_general_tweaks_page, "general_tweaks", prefs);
        // Cards are found by the prefix of their object name and include hidden ones, because
        // cards outside the open tab are built as well.
        auto cards = [&] {
            QList<QWidget*> found;
            for (auto* widget : session.dash->findChildren<QWidget*>()) {
                if (widget->objectName().startsWith("tweak_card:")) found.append(widget);
            }
            return found;
        };
        ASSERT_TRUE(pump_until([&] { return cards().size() == 33; }));
        EXPECT_TRUE(session.find(QString::fromStdString("tab:" + filter))->font().bold());
        // The expected number comes from the same rule the page filters with, so it follows the
        // catalog. It is compared with the cards really visible, which shows that the remembered
        // tab was applied to them and not only marked bold.
        const auto shown = std::count_if(tweaks::GENERAL_TWEAKS.begin(), tweaks::GENERAL_TWEAKS.end(),
                                         [&tab = filter](const GeneralTweak& tweak) { return tweak_shown(tweak, tab, ""); });
        const auto built = cards();
        const auto visible = std::count_if(built.begin(), built.end(), [](QWidget* card) { return card->isVisible(); });
        EXPECT_EQ(visible, shown);
    }
}

TEST_F(GeneralTweaksPageTest, CardTextsWrapAtTheirWidthsAndShowEveryLineOnAWideWindow) {
    Session session(pc, add_general_tweaks_page, "general_tweaks");
    session.dash->resize(1900, 860);
    auto built = [&] {
        int cards = 0;
        // Each comparison adds 0 or 1, so the sum is the number of cards built so far.
        for (auto* widget : session.dash->findChildren<QWidget*>()) cards += widget->objectName().startsWith("tweak_card:");
        return cards;
    };
    ASSERT_TRUE(pump_until([&] { return built() == 33; }));
    QTest::qWait(20);  // let the layout settle
    for (const auto& tweak : tweaks::GENERAL_TWEAKS) {
        SCOPED_TRACE(tweak.key);
        auto* card = session.find<QWidget>(QString::fromStdString("tweak_card:" + tweak.key));
        // Hidden cards are skipped, since their labels need not have a settled size to measure.
        if (!card->isVisible()) continue;
        // The labels carry no names to go by, so title and description are recognized by their
        // text and other labels are passed over.
        for (auto* label : card->findChildren<QLabel*>()) {
            const std::string text = label->text().toStdString();
            if (text == tweak.title) {
                EXPECT_LE(label->width(), 190);
                // heightForWidth() gives the height the wrapped text needs at the width the label
                // really has. A smaller height would cut off the last line.
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));  // no line cut off
            } else if (text == tweak.description) {
                EXPECT_LE(label->width(), 268);
            }
        }
    }
}

TEST_F(GeneralTweaksPageTest, ApplyAndRevertFollowTheCountTheBadgeAndAppliedJson) {
    std::filesystem::path applied_file;
    {
        // The first session lives in a block of its own, so the page is closed before the second
        // machine starts. The path is kept outside the block because the file is copied after
        // that.
        TweaksSession first(pc);
        applied_file = store::config_dir() / "applied.json";
        ASSERT_TRUE(pump_until([&] { return first.find("apply:disable_cortana") != nullptr; }));
        EXPECT_EQ(first.count(), "0");

        first.find("apply:disable_cortana")->click();
        ASSERT_TRUE(pump_until([&] { return first.count() == "1"; }));
        EXPECT_EQ(first.badge(), "1/33");
        EXPECT_EQ(first.find("apply:disable_cortana")->text(), "Applied");
        EXPECT_FALSE(first.find("apply:disable_cortana")->isEnabled());
        EXPECT_NE(read_file(applied_file).find("\"tweak:disable_cortana\""), std::string::npos);
    }

    // The next start, on a machine where the value was never set: the record holds a
    // change Windows does not, so the card says it was reset, and Revert drops it.
    auto restarted = platform::sim::SimPc::create();
    {
        // Makes the new machine the current one while no session is open, so config_dir() names
        // its folder and not that of the first.
        platform::ScopedSystem look(restarted->system());
        std::filesystem::create_directories(store::config_dir());
        std::filesystem::copy_file(applied_file, store::config_dir() / "applied.json");
        // From here on the path means the copy on the second machine, which is the file the revert
        // has to change.
        applied_file = store::config_dir() / "applied.json";
    }
    TweaksSession second(restarted);
    ASSERT_TRUE(pump_until([&] { return second.find("revert:disable_cortana") != nullptr; }));
    EXPECT_EQ(second.count(), "0");
    EXPECT_EQ(second.reset_count(), "\xC2\xB7 1 reset by Windows");
    EXPECT_EQ(second.badge(), "0/33");
    ASSERT_TRUE(second.find("revert:disable_cortana")->isEnabled());

    second.find("revert:disable_cortana")->click();
    // The count is 0 both before and after this revert, so it cannot tell when the action is done.
    // The vanishing reset text can.
    ASSERT_TRUE(pump_until([&] { return second.reset_count().isEmpty(); }));
    EXPECT_EQ(second.count(), "0");
    EXPECT_EQ(second.badge(), "0/33");
    EXPECT_EQ(second.find("apply:disable_cortana")->text(), "Apply");
    EXPECT_EQ(read_file(applied_file).find("tweak:disable_cortana"), std::string::npos);
}

TEST_F(GeneralTweaksPageTest, ATweakPutBackBehindOurBackShowsResetByWindowsUntilReapplied) {
    TweaksSession session(pc);
    ASSERT_TRUE(pump_until([&] { return session.find("apply:show_file_extensions") != nullptr; }));
    session.find("apply:show_file_extensions")->click();
    ASSERT_TRUE(pump_until([&] { return session.count() == "1"; }));

    // An update puts the value back while the page is kept; showing it again refreshes
    // the cards, and nothing applies the tweak again by itself.
    pc->set_value(platform::Hive::HKCU, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Advanced)",
                  "HideFileExt", platform::RegType::Dword, std::uint64_t{1});
    session.dash->open_feature("general_tweaks");
    // The pointer is kept through the refresh and the second apply, which works because the card
    // is updated in place and not built anew.
    QPushButton* apply = session.find("apply:show_file_extensions");
    ASSERT_TRUE(pump_until([&] { return apply->text() == "Re-apply"; }));
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_TRUE(session.find("revert:show_file_extensions")->isEnabled());
    auto* card = session.find<QWidget>("tweak_card:show_file_extensions");
    const auto labels = card->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
        return label->text() == "Reset by Windows" && label->isVisible();
    }));
    EXPECT_EQ(session.count(), "0");
    EXPECT_EQ(session.reset_count(), "\xC2\xB7 1 reset by Windows");
    EXPECT_EQ(session.badge(), "0/33");
    EXPECT_TRUE(store::is_marked_applied("tweak:show_file_extensions"));
    // Asks Windows itself and not the page. The refresh may report the reset but must not repair
    // it.
    EXPECT_FALSE(tweaks::find_general_tweak("show_file_extensions")->is_applied());

    apply->click();
    ASSERT_TRUE(pump_until([&] { return session.count() == "1"; }));
    EXPECT_TRUE(session.reset_count().isEmpty());
    EXPECT_EQ(session.badge(), "1/33");
    EXPECT_EQ(apply->text(), "Applied");
    const auto entries = session.dash->activity_log().entries();
    ASSERT_FALSE(entries.empty());
    // Searching backwards from position 0 can match only at the start, so this tests that the last
    // log line begins with the tweak's title.
    EXPECT_EQ(entries.back().message.rfind("Show File Extensions: ", 0), 0u) << entries.back().message;
}

TEST_F(GeneralTweaksPageTest, ApplyAllAsksOnceNamingTheHighRiskTweaksThenRevertAllUndoesIt) {
    TweaksSession session(pc);
    ASSERT_TRUE(pump_until([&] { return session.find<QWidget>("apply_all") != nullptr; }));
    // The button is looked up as a plain QWidget, which has no click(), so a real mouse event is
    // sent to it.
    QTest::mouseClick(session.find<QWidget>("apply_all"), Qt::LeftButton);
    QDialog* ask = session.confirmation();
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(ask->findChild<QLabel*>("confirmMessage")->text().endsWith("This includes 2 high-risk tweak(s)."));
    session.answer(true);
    ASSERT_TRUE(pump_until([&] { return session.count() == "33"; }));
    EXPECT_EQ(session.badge(), "33/33");
    EXPECT_EQ(store::load_applied().size(), 33u);

    // Nothing left to apply: no question at all.
    QTest::mouseClick(session.find<QWidget>("apply_all"), Qt::LeftButton);
    // The question for a full batch is open as soon as the click returns, as the first press
    // showed. Its absence right after this click therefore means that none was asked.
    EXPECT_EQ(session.confirmation(), nullptr);

    session.find("revert_all")->click();
    ASSERT_NE(session.confirmation(), nullptr);
    session.answer(true);
    ASSERT_TRUE(pump_until([&] { return session.count() == "0"; }));
    EXPECT_TRUE(store::load_applied().empty());
}

// ---------------------------------------------------------------- the restore point before Apply All

class ApplyAllRestorePoint : public GeneralTweaksPageTest {
protected:
    // A fixed prefix followed by the title of the batch, as the restore point is listed in
    // Windows.
    static constexpr const char* POINT = "Quarvel: before Apply all tweaks";

    std::vector<std::string> points() {
        std::vector<std::string> names;
        for (const auto& point : platform::sim::restore_points(*pc)) names.push_back(point.description);
        return names;
    }
    // The script is the last argument of the command, and an empty list is ruled out before
    // looking at it. Being a plain function of the arguments, it serves both the fake PowerShell
    // handler and the search through the command log.
    static bool is_checkpoint(const platform::Args& args) {
        return !args.empty() && args.back().find("Checkpoint-Computer") != std::string::npos;
    }
    // Presses Apply All and confirms it once the page has read its states.
    static void apply_all(TweaksSession& session) {
        ASSERT_TRUE(pump_until([&] { return session.dash->settled() && session.find<QWidget>("apply_all"); }));
        QTest::mouseClick(session.find<QWidget>("apply_all"), Qt::LeftButton);
        ASSERT_NE(session.confirmation(), nullptr);
        session.answer(true);
    }
    static std::vector<std::string> log_of(const TweaksSession& session) {
        std::vector<std::string> lines;
        for (const auto& entry : session.dash->activity_log().entries()) lines.push_back(entry.message);
        return lines;
    }
};

TEST_F(ApplyAllRestorePoint, IsMadeBeforeTheFirstChangeAndNamedAfterTheBatch) {
    TweaksSession session(pc);
    // The checks made on opening run commands too. They have to be over before the log is cleared,
    // or one of them could stand first in it instead of the restore point.
    ASSERT_TRUE(pump_until([&] { return session.dash->settled(); }));
    pc->clear_command_log();
    // The machine may already have restore points, so the test compares with this number instead
    // of expecting exactly one.
    const auto before = platform::sim::restore_points(*pc).size();
    apply_all(session);
    ASSERT_TRUE(pump_until([&] { return session.count() == "33"; }));

    const auto listed = platform::sim::restore_points(*pc);
    ASSERT_EQ(listed.size(), before + 1);
    EXPECT_EQ(listed.back().description, POINT);
    // Dated before the changes: Windows was asked for it before any tool of the batch
    // ran, and the log says so first.
    const auto commands = pc->command_log();
    ASSERT_GT(commands.size(), 1u);
    EXPECT_TRUE(is_checkpoint(commands.front()));
    const auto lines = log_of(session);
    // 33 tweaks with one line each, plus the line for the restore point in front of them.
    ASSERT_EQ(lines.size(), 34u);
    EXPECT_EQ(lines.front(), std::string("Create restore point: Created restore point \"") + POINT + "\".");
}

TEST_F(ApplyAllRestorePoint, WindowsFrequencyRefusalIsLoggedAndTheBatchGoesOn) {
    {
        // The machine is made current first, so that now() is read from its clock. A point two
        // hours old is recent enough for Windows to refuse another.
        platform::ScopedSystem machine(pc->system());
        platform::sim::add_restore_point(*pc, "Made this morning", platform::now() - std::chrono::hours(2));
    }
    // Read after the point was added, so an equal list later means the refused request created
    // nothing.
    const auto before = points();
    TweaksSession session(pc);
    apply_all(session);
    ASSERT_TRUE(pump_until([&] { return session.count() == "33"; }));
    EXPECT_EQ(points(), before);
    // This refusal still leaves a recent point to go back to, so the page only logs it. Other
    // failures do bring up a question.
    EXPECT_EQ(session.confirmation(), nullptr) << "nothing to ask";
    const auto lines = log_of(session);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.front().starts_with("Create restore point: A new system restore point cannot be created"));
    EXPECT_TRUE(lines.front().ends_with("The changes go on without a new one.")) << lines.front();
}

TEST_F(ApplyAllRestorePoint, AnyOtherFailureAsksAndNoStopsTheBatchWhileTheOtherAnswerGoesOn) {
    // Checkpoint-Computer works a while before it fails, as it does on Windows, so
    // the page can be seen while the point is being made. (A held handler would hold
    // the whole simulated machine, and the page reads it on the UI thread.)
    pc->handle("powershell", [](const platform::Args& args) -> std::optional<platform::sim::CommandAnswer> {
        // No answer means the handler does not take the command, so other PowerShell calls are not
        // made to fail.
        if (!is_checkpoint(args)) return std::nullopt;
        platform::sim::CommandAnswer refused{1, "", "Checkpoint-Computer : System Restore is turned off.\n"};
        refused.delay = std::chrono::milliseconds(1500);
        return refused;
    });
    TweaksSession session(pc);
    // Declining comes first because it changes nothing: the second round finds the same 33 tweaks
    // to apply and gets the same question.
    for (bool go_on : {false, true}) {
        SCOPED_TRACE(go_on ? "made without one" : "declined");
        apply_all(session);
        // Checked right after the answer, while the delayed command is still running. The button
        // is disabled meanwhile, so a second batch cannot be started on top of this one.
        EXPECT_TRUE(session.find<QLabel>("tweak_batch_status")->isVisible());
        EXPECT_EQ(session.find<QLabel>("tweak_batch_status")->text(), "Creating a restore point...");
        EXPECT_FALSE(session.find<QWidget>("apply_all")->isEnabled());

        ASSERT_TRUE(pump_until([&] { return session.confirmation() != nullptr; }));
        EXPECT_FALSE(session.find<QLabel>("tweak_batch_status")->isVisible());
        // The reason is the error output of the command without its trailing line break, placed
        // between the name of the batch and the question.
        EXPECT_EQ(session.confirmation()->findChild<QLabel*>("confirmMessage")->text().toStdString(),
                  "Quarvel could not create a restore point before \"Apply all tweaks\": Checkpoint-Computer : "
                  "System Restore is turned off.\n\nMake the changes without one?");
        session.answer(go_on);
        if (!go_on) {
            // The count stays at 0 after a refusal and gives no signal to wait for, so the test
            // waits for the dashboard to settle.
            ASSERT_TRUE(pump_until([&] { return session.dash->settled(); }));
            EXPECT_EQ(session.count(), "0");
            EXPECT_TRUE(store::load_applied().empty());
            EXPECT_EQ(log_of(session).back(), "Apply all tweaks: not started without a restore point.");
        } else {
            ASSERT_TRUE(pump_until([&] { return session.count() == "33"; }));
        }
        EXPECT_TRUE(session.find<QWidget>("apply_all")->isEnabled());
    }
}

TEST_F(ApplyAllRestorePoint, NoneIsMadeWithThePreferenceOff) {
    const auto before = points();
    TweaksSession session(pc, {{"remember_settings", false}, {"restore_point_before_batch", false}});
    ASSERT_TRUE(pump_until([&] { return session.dash->settled(); }));
    pc->clear_command_log();
    apply_all(session);
    ASSERT_TRUE(pump_until([&] { return session.count() == "33"; }));
    EXPECT_EQ(points(), before);
    const auto commands = pc->command_log();
    EXPECT_TRUE(std::none_of(commands.begin(), commands.end(), is_checkpoint));
    // One line for each tweak and none for a restore point, so the skipped step leaves no trace in
    // the log either.
    EXPECT_EQ(log_of(session).size(), 33u);
}

TEST_F(GeneralTweaksPageTest, SearchHidesCardsWithoutDestroyingThem) {
    TweaksSession session(pc);
    ASSERT_TRUE(pump_until([&] { return session.find<QWidget>("tweak_card:disable_network_data_usage") != nullptr; }));
    auto* search = session.dash->findChild<QLineEdit*>();
    // Typed key by key, as a user would. The cards are compared right after the last key, so
    // filtering has to happen while the text changes.
    QTest::keyClicks(search, "ssd");
    QWidget* sysmain = session.find<QWidget>("tweak_card:disable_sysmain");
    QWidget* cortana = session.find<QWidget>("tweak_card:disable_cortana");
    EXPECT_TRUE(sysmain->isVisible());
    EXPECT_FALSE(cortana->isVisible());
    search->clear();
    // A single space counts as no search and brings back all cards. Finding the same address as
    // before shows that the card was hidden and shown again, not built a second time.
    QTest::keyClicks(search, " ");
    EXPECT_EQ(session.find<QWidget>("tweak_card:disable_cortana"), cortana);
    EXPECT_TRUE(cortana->isVisible());
}

TEST_F(GeneralTweaksPageTest, TabsWrapOntoAnotherRowWhenTheWindowIsNarrow) {
    TweaksSession session(pc);
    // The first and the last tab stand at the same height only while all tabs fit on one row.
    const auto same_row = [&] { return session.find("tab:all")->y() == session.find("tab:Network")->y(); };
    EXPECT_TRUE(pump_until(same_row));
    // The new width reaches the tabs only through later layout events, so the test waits for the
    // last tab to move down.
    session.dash->resize(900, 730);
    EXPECT_TRUE(pump_until([&] { return !same_row(); }));
    QWidget* network = session.find("tab:Network");
    // Converts the tab's right edge to dashboard coordinates. Wrapping has to keep it inside the
    // window, not only move it to another row.
    EXPECT_LE(network->mapTo(session.dash.get(), network->rect().bottomRight()).x(), session.dash->width());
}

}  // namespace
}  // namespace quarvel::pages
