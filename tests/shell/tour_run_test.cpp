#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <nlohmann/json.hpp>

#include "shell/nav_tables.h"

namespace quarvel::shell {
namespace {

namespace fs = std::filesystem;

// A fresh folder for one run, removed afterwards.
struct TempDir {
    TempDir() : path(fs::temp_directory_path() / ("quarvel-tour-" + std::to_string(QCoreApplication::applicationPid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

// The app's measurement mode, run as the real executable on the simulated PC in
// an offscreen display big enough for the full window.
TEST(Tour, EveryPageOfTheNavigationOpensAndLeavesAPicture) {
    TempDir work;
    const fs::path out = work.path / "tour";
    const fs::path screen = work.path / "screen.json";
    std::ofstream(screen) << R"({"screens": [{"name": "tour", "x": 0, "y": 0, "width": 1920, "height": 1080,
                                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", QString::fromStdString("offscreen:configfile=" + screen.string()));
    env.remove("QUARVEL_SIMULATE");
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QUARVEL_EXE, {QString::fromStdString("--simulate=" + (work.path / "pc").string()), "--tour",
                            QString::fromStdString(out.string())});
    ASSERT_TRUE(app.waitForFinished(180000)) << "the tour did not finish";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);

    std::ifstream file(out / "timings.json");
    ASSERT_TRUE(file) << "no timings.json";
    auto timings = nlohmann::json::parse(file);
    const auto& pages = timings.at("pages");
    ASSERT_EQ(pages.size(), nav_rows().size());
    for (const auto& page : pages) {
        SCOPED_TRACE(page.at("key").get<std::string>());
        EXPECT_FALSE(page.at("failed").get<bool>()) << page.at("error");
        const auto picture = out / page.at("picture").get<std::string>();
        ASSERT_TRUE(fs::is_regular_file(picture));
        EXPECT_GT(fs::file_size(picture), 0u);
        EXPECT_TRUE(page.at("longest_ui_stall_ms").is_number());
        EXPECT_LE(page.at("longest_ui_stall_ms").get<double>(), timings.at("longest_ui_stall_ms").get<double>());
    }
    EXPECT_TRUE(timings.at("process_start_to_first_frame_ms").is_number());
    EXPECT_TRUE(timings.at("sign_in_to_dashboard_ready_ms").is_number());
    EXPECT_TRUE(timings.at("longest_ui_stall_ms").is_number());

    // The start-up trace names what ran in each stretch, within that stretch.
    const struct {
        const char* stretch;
        const char* total;
        const char* must_name;
    } stretches[] = {{"process_start_to_first_frame", "process_start_to_first_frame_ms", "main window and splash"},
                     {"sign_in_to_dashboard_ready", "sign_in_to_dashboard_ready_ms", "dashboard: sidebar"}};
    for (const auto& stretch : stretches) {
        SCOPED_TRACE(stretch.stretch);
        const auto& spans = timings.at("startup_trace").at(stretch.stretch);
        bool named = false;
        for (const auto& span : spans) {
            named = named || span.at("phase") == stretch.must_name;
            EXPECT_GE(span.at("start_ms").get<double>(), 0.0) << span.at("phase");
            EXPECT_LE(span.at("start_ms").get<double>(), timings.at(stretch.total).get<double>()) << span.at("phase");
            EXPECT_GE(span.at("duration_ms").get<double>(), 0.0) << span.at("phase");
        }
        EXPECT_TRUE(named);
    }
}

}  // namespace
}  // namespace quarvel::shell
