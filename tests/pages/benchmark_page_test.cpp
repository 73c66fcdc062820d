// The Benchmark page on the simulated PC with a stand-in run that reports and ends
// when the test says: its screens, a run that outlives the page, cancel, failures,
// and the result's card and text.

#include "pages/benchmark_page.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>

#include <QImage>
#include <QLabel>

#include "benchmark/benchmark_results.h"
#include "pages/benchmark_model.h"
#include "shell/gradient_widgets.h"
#include "shell/user_dialogs.h"
#include "ui_test_support.h"
#include "../label_colour.h"

namespace quarvel::pages {
namespace {

using benchmark::Json;
using testing::pump_until;
using testing::Session;

constexpr const char* PAGE = "benchmark";

Json run_record(double fps, Json ping, long long score) {
    return Json{{"time", "2025-01-31T14:05:09"},
                {"duration", 30.2},
                {"metrics", {{"fps_avg", fps}, {"fps_low1", 200.0}, {"latency_avg", 0.5}, {"idle_cpu", 2.0},
                             {"processes", 210.0}, {"ping", std::move(ping)}}},
                {"score", score},
                {"system", {{"os", "Windows 11"}, {"cpu", "AMD Ryzen 7 7800X3D 8-Core Processor"}}}};
}

// A run that reports its first stage, then waits until the test ends it.
struct StandInRun {
    enum class End { None, Finish, Fail };
    std::atomic<End> end{End::None};
    std::atomic<bool> waiting{false};
    std::atomic<bool> notices_stop{true};  // false: the run is between check points
    Json record = run_record(300, 20.0, 900);

    BenchmarkRunner runner() {
        return [this](const benchmark::Progress& progress, const benchmark::StopFlag& stop) {
            progress(0.0, benchmark::STAGES[0].label);
            progress(0.1, benchmark::STAGES[1].label);
            waiting = true;
            while (end == End::None) {
                if (notices_stop && stop.is_set()) throw benchmark::BenchmarkCancelled();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (end == End::Fail) throw std::runtime_error("the frame test broke");
            return record;
        };
    }
};

class BenchmarkPage : public ::testing::Test {
protected:
    std::shared_ptr<platform::sim::SimPc> pc = platform::sim::SimPc::create();
    StandInRun run;
    ScopedBenchmarkRunner stand_in{run.runner()};

    template <class Widget = QLabel>
    static Widget* find(const Session& session, const QString& name) {
        return session.dash->active_panel()->findChild<Widget*>(name);
    }
    static QString text(const Session& session, const QString& name) {
        auto* label = find(session, name);
        return label ? label->text() : QString("(no label %1)").arg(name);
    }
    static void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    void store(const char* kind, const Json& record) {
        platform::ScopedSystem guard(pc->system());
        benchmark::store_result(kind, record);
    }
    static bool logged(const Session& session, const std::string& message, bool ok) {
        for (const auto& entry : session.dash->activity_log().entries()) {
            if (entry.message == message && entry.ok == ok) return true;
        }
        return false;
    }
};

TEST_F(BenchmarkPage, ABeforeRunShowsItsProgressThenTheSavedBaseline) {
    Session session(pc, add_benchmark_page, PAGE);
    click(find<shell::GradientButton>(session, "bench:runBefore"));
    ASSERT_TRUE(pump_until([&] { return text(session, "bench:stage") == "Testing system latency"; }));
    EXPECT_EQ(text(session, "bench:runningTitle"), "Running before test...");
    EXPECT_EQ(text(session, "bench:percent"), "10%");

    run.end = StandInRun::End::Finish;
    ASSERT_TRUE(pump_until([&] { return find(session, "bench:savedLine") != nullptr; }));
    EXPECT_EQ(text(session, "bench:savedLine"), "31 Jan 2025, 14:05  \xC2\xB7  Quarvel Score 900");
    EXPECT_EQ(text(session, "bench:cell:Network latency"), "20.0 ms");
    EXPECT_TRUE(logged(session, "Benchmark (before) finished: Quarvel Score 900", true));
}

TEST_F(BenchmarkPage, ARunGoesOnAfterThePageIsLeftAndItsCancelIsStillShownOnReturn) {
    Session session(pc, add_benchmark_page, PAGE);
    click(find<shell::GradientButton>(session, "bench:runBefore"));
    ASSERT_TRUE(pump_until([&] { return run.waiting.load(); }));
    session.dash->open_feature("home");
    session.dash->open_feature(PAGE);
    ASSERT_TRUE(pump_until([&] { return text(session, "bench:stage") == "Testing system latency"; }));

    run.notices_stop = false;
    click(find<shell::GradientButton>(session, "bench:cancel"));
    EXPECT_EQ(text(session, "bench:stage"), "Cancelling...");
    session.dash->open_feature("home");
    session.dash->open_feature(PAGE);
    EXPECT_EQ(text(session, "bench:stage"), "Cancelling...");
    run.notices_stop = true;

    ASSERT_TRUE(pump_until([&] { return find<shell::GradientButton>(session, "bench:runBefore") != nullptr; }));
    platform::ScopedSystem guard(pc->system());
    EXPECT_FALSE(benchmark::load_data().contains("baseline"));
    EXPECT_EQ(find(session, "bench:error"), nullptr);
}

TEST_F(BenchmarkPage, AFailedRunSaysSoInTheDangerColourUntilTheNextStart) {
    Session session(pc, add_benchmark_page, PAGE);
    click(find<shell::GradientButton>(session, "bench:runBefore"));
    ASSERT_TRUE(pump_until([&] { return run.waiting.load(); }));
    run.end = StandInRun::End::Fail;
    ASSERT_TRUE(pump_until([&] { return find(session, "bench:error") != nullptr; }));
    EXPECT_EQ(text(session, "bench:error"), "The test failed to run.");
    EXPECT_TRUE(quarvel::testing::label_in_colour(find(session, "bench:error"), config::COLOR_DANGER));
    ASSERT_NE(find<shell::GradientButton>(session, "bench:runBefore"), nullptr);  // the screen before the run

    run.end = StandInRun::End::None;
    run.waiting = false;
    click(find<shell::GradientButton>(session, "bench:runBefore"));
    ASSERT_TRUE(pump_until([&] { return run.waiting.load(); }));
    EXPECT_EQ(find(session, "bench:error"), nullptr);
    run.end = StandInRun::End::Finish;
}

TEST_F(BenchmarkPage, ARunWhoseSaveFailedSaysSoOnThePageAndInTheLog) {
    {
        platform::ScopedSystem guard(pc->system());
        std::filesystem::create_directories(benchmark::data_file());  // a folder where the file belongs
    }
    Session session(pc, add_benchmark_page, PAGE);
    click(find<shell::GradientButton>(session, "bench:runBefore"));
    run.end = StandInRun::End::Finish;
    ASSERT_TRUE(pump_until([&] { return find(session, "bench:error") != nullptr; }));
    EXPECT_EQ(text(session, "bench:error").toStdString(), BENCH_SAVE_FAILED);
    EXPECT_TRUE(logged(session,
                       "Benchmark (before) finished: Quarvel Score 900, but the result couldn't be saved to "
                       "benchmark.json.",
                       false));
}

TEST_F(BenchmarkPage, AWaitingBaselineWithoutPingShowsNotAvailable) {
    store("before", run_record(300, nullptr, 900));
    Session session(pc, add_benchmark_page, PAGE);
    EXPECT_EQ(text(session, "bench:cell:Network latency"), "n/a");
    EXPECT_EQ(text(session, "bench:cell:Game FPS (CPU test)"), "300 FPS");
    EXPECT_NE(find<shell::GradientButton>(session, "bench:runAfter"), nullptr);
}

TEST_F(BenchmarkPage, TheResultSavesItsCardAndCopiesItsText) {
    store("before", run_record(300, 20.0, 900));
    store("after", run_record(330, 20.0, 950));
    const std::filesystem::path target = pc->dir() / "card";  // no extension: ".png" is added
    QString copied;
    Session session(pc, add_benchmark_page, PAGE);
    shell::ScopedUserDialogs dialogs({.save_file = [&](QWidget*, const shell::SaveFileRequest& request) {
                                          EXPECT_EQ(request.title, "Save result card");
                                          EXPECT_TRUE(request.suggested_name.contains("Quarvel-benchmark-"));
                                          return std::optional(target);
                                      },
                                      .copy_text = [&](const QString& text) { copied = text; }});
    ASSERT_NE(find(session, "bench:card"), nullptr);
    EXPECT_EQ(text(session, "bench:highlights"), "+10% FPS");
    EXPECT_EQ(text(session, "bench:score"), "Quarvel Score 900 \xE2\x86\x92 950");
    EXPECT_EQ(text(session, "bench:badge:Game FPS (CPU test)"), "+10%");
    EXPECT_EQ(text(session, "bench:badge:Network latency"), "no change");

    click(find<shell::GradientButton>(session, "bench:save"));
    const std::filesystem::path saved = pc->dir() / "card.png";
    EXPECT_EQ(text(session, "bench:status").toStdString(), "Saved to " + saved.string());
    const QImage card(QString::fromStdString(saved.string()));
    EXPECT_EQ(card.size(), QSize(1080, 1350));

    click(find<shell::GradientButton>(session, "bench:copy"));
    EXPECT_TRUE(copied.startsWith("My PC after Quarvel: +10% FPS"));
    EXPECT_EQ(text(session, "bench:status"), "Copied, paste it with your screenshot or video.");
}

TEST_F(BenchmarkPage, StartingANewComparisonLeadsBackToWaiting) {
    store("before", run_record(300, 20.0, 900));
    store("after", run_record(300, 20.0, 900));
    Session session(pc, add_benchmark_page, PAGE);
    EXPECT_TRUE(text(session, "bench:highlights").startsWith("No change beyond normal run-to-run noise."));
    run.record = run_record(310, 20.0, 920);
    click(find<QPushButton>(session, "bench:new"));
    run.end = StandInRun::End::Finish;
    ASSERT_TRUE(pump_until([&] { return find(session, "bench:savedLine") != nullptr; }));
    EXPECT_TRUE(text(session, "bench:savedLine").endsWith("Quarvel Score 920"));
}

}  // namespace
}  // namespace quarvel::pages
