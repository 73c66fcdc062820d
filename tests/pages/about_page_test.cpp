#include "pages/about_page.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "diagnostics/system_tools.h"
#include "pages/about_model.h"
#include "ui_test_support.h"

namespace quarvel::pages {
namespace {

using testing::pump_until;
using testing::Session;

TEST(AboutPage, TakesTheSystemFromTheCacheElseReadsItInTheBackground) {
    auto pc = platform::sim::SimPc::create();
    Session session(pc, add_about_page, "home");
    session.dash->open_feature(std::string(ABOUT_PAGE));
    auto* running_on = session.find<QLabel>("aboutRunningOn");
    EXPECT_TRUE(running_on->text().isEmpty());  // not read on the UI thread
    ASSERT_TRUE(pump_until([&] { return !running_on->text().isEmpty(); }));
    EXPECT_EQ(running_on->text().toStdString(), running_on_line(diagnostics::get_system_info()));
    EXPECT_TRUE(session.dash->cache().count("sysinfo"));

    session.dash->cache()["sysinfo"] =
        diagnostics::SystemInfo{.os_name = "Windows", .os_version = "10.0.99999", .architecture = "ARM64"};
    session.dash->open_feature("home");
    session.dash->open_feature(std::string(ABOUT_PAGE));
    EXPECT_EQ(session.find<QLabel>("aboutRunningOn")->text(), "Running on Windows 10.0.99999 \xC2\xB7 ARM64");
    const QString geometry = session.find<QLabel>("aboutGeometry")->text();
    EXPECT_TRUE(geometry.startsWith("Window 1280 \xC3\x97 860 px")) << geometry.toStdString();
    EXPECT_TRUE(geometry.endsWith("asked for 1280 \xC3\x97 860 + title bar")) << geometry.toStdString();
}

}  // namespace
}  // namespace quarvel::pages
