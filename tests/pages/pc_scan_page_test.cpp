#include "pages/pc_scan_page.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <QLabel>

#include "platform/sim/sim_metrics.h"
#include "shell/gradient_widgets.h"
#include "shell/user_dialogs.h"
#include "ui_test_support.h"

namespace quarvel::pages {
namespace {

using namespace std::chrono_literals;
using platform::sim::SimPc;
using testing::pump_until;
using testing::Session;

void add_scan(shell::DashboardParts& parts) { add_pc_scan_page(parts); }

std::shared_ptr<SimPc> machine(std::chrono::milliseconds sfc_length) {
    auto pc = SimPc::create({.real_clock = true});
    platform::sim::set_sfc_length(*pc, sfc_length);
    return pc;
}

// The widget of the page on screen: a page left a moment ago may linger hidden.
template <class Widget = QWidget>
Widget* shown(const Session& session, const QString& name) {
    for (auto* widget : session.dash->findChildren<Widget*>(name)) {
        if (widget->isVisible()) return widget;
    }
    return nullptr;
}

bool pump_settled(Session& session) {
    return pump_until([&] { return session.dash->settled(); });
}

void start_scan(Session& session) {
    ASSERT_TRUE(pump_until([&] { return shown<shell::GradientButton>(session, "scanStartButton") != nullptr; }));
    auto* start = shown<shell::GradientButton>(session, "scanStartButton");
    QTest::mouseClick(start, Qt::LeftButton);
}

bool pump_long(const std::function<bool()>& done) {
    for (int round = 0; round < 6 && !done(); ++round) pump_until(done);
    return done();
}

TEST(PcScanPage, AScanRunsBothStepsAndReportsWhatItFound) {
    auto pc = machine(1500ms);
    Session session(pc, add_scan, "pc_scan");
    start_scan(session);
    ASSERT_TRUE(pump_until([&] { return shown<QLabel>(session, "scanTitle") != nullptr; }));
    EXPECT_EQ(shown<QLabel>(session, "scanTitle")->text(), "SCANNING YOUR PC...");
    ASSERT_TRUE(pump_until([&] {
        auto* title = shown<QLabel>(session, "scanTitle");
        return title && title->text() == "VERIFYING SYSTEM FILES...";
    }));
    EXPECT_TRUE(shown<QLabel>(session, "scanStatus")->text().startsWith("Step 2 of 2"));
    ASSERT_TRUE(pump_long([&] { return shown<QWidget>(session, "scanResult") != nullptr; }));
    EXPECT_EQ(shown<QWidget>(session, "scanProgress"), nullptr);
    auto* files = shown<QWidget>(session, "scanCheck:System files (sfc /scannow)");
    ASSERT_TRUE(files);
    EXPECT_NE(shown<QWidget>(session, "scanCheck:Memory"), nullptr);
    EXPECT_NE(shown<QWidget>(session, "scanCheck:Disk C:\\"), nullptr);

    QString copied;
    shell::ScopedUserDialogs clipboard({.copy_text = [&](const QString& text) { copied = text; }});
    auto* copy = shown<shell::GradientOutlineButton>(session, "scanCopy");
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_TRUE(copied.startsWith("Quarvel PC scan, "));
    EXPECT_TRUE(copied.contains("[OK      ] System files (sfc /scannow): No integrity violations found."));
    EXPECT_EQ(copy->text(), QString::fromUtf8("Copied \xE2\x9C\x93"));
    ASSERT_TRUE(pump_until([&] { return copy->text() == "Copy report"; }));
}

TEST(PcScanPage, WithoutRightsTheFileCheckIsSkippedAndTheCardOpensSettings) {
    auto pc = machine(1500ms);
    pc->set_elevated(false);
    Session session(pc, add_scan, "pc_scan");
    ASSERT_TRUE(pump_settled(session));
    EXPECT_NE(shown<QWidget>(session, "scanAdminNote"), nullptr);
    start_scan(session);
    ASSERT_TRUE(pump_long([&] { return shown<QWidget>(session, "scanResult") != nullptr; }));
    auto* settings = shown<QPushButton>(session, "scanAction:System files (sfc /scannow)");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->text(), "Open Settings");
    EXPECT_EQ(settings->width(), 128);
    const auto log = pc->command_log();
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const auto& args) { return args.front() == "sfc"; }));

    settings->click();
    EXPECT_EQ(session.dash->active_key(), "settings");
}

TEST(PcScanPage, ARunningFileCheckSurvivesThePageAndCanBeCancelled) {
    auto pc = machine(60s);
    Session session(pc, add_scan, "pc_scan");
    start_scan(session);
    ASSERT_TRUE(pump_long([&] {
        auto* cancel = shown<shell::GradientOutlineButton>(session, "scanCancel");
        return cancel && cancel->isVisible();
    }));
    session.dash->open_feature("home");
    session.dash->open_feature("pc_scan");
    ASSERT_TRUE(pump_settled(session));
    // Re-attached at once, with the clock of the first start.
    EXPECT_EQ(shown<QLabel>(session, "scanTitle")->text(), "VERIFYING SYSTEM FILES...");
    auto* cancel = shown<shell::GradientOutlineButton>(session, "scanCancel");
    ASSERT_TRUE(cancel && cancel->isVisible());

    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(pump_long([&] { return shown<QWidget>(session, "scanResult") != nullptr; }));
    auto* files = shown<QWidget>(session, "scanCheck:System files (sfc /scannow)");
    ASSERT_TRUE(files);
    bool cancelled = false;
    for (auto* label : files->findChildren<QLabel*>()) cancelled |= label->text() == "The system file check was cancelled.";
    EXPECT_TRUE(cancelled);

    // The start screen tells the last outcome.
    session.dash->open_feature("pc_scan");
    ASSERT_TRUE(pump_settled(session));
    EXPECT_EQ(shown<QLabel>(session, "scanLastSfc")->text(),
              "Last system file check: The system file check was cancelled.");
}

// The machine's readings, with the first scan's memory reading held (as it was
// read) until the test lets it go: a run the user abandoned that reports late.
class HeldFirstScan final : public platform::Metrics {
public:
    explicit HeldFirstScan(std::shared_ptr<platform::Metrics> inner) : inner_(std::move(inner)) {}

    bool holding() {
        std::lock_guard guard(lock_);
        return held_.has_value();
    }
    void release() {
        std::lock_guard guard(lock_);
        hold_ = false;
        released_.notify_all();
    }

    std::optional<platform::MemoryStatus> memory() override {
        auto reading = inner_->memory();
        std::unique_lock guard(lock_);
        if (!held_) held_ = std::this_thread::get_id();
        if (*held_ == std::this_thread::get_id()) released_.wait(guard, [&] { return !hold_; });
        return reading;
    }
    std::unique_ptr<platform::CpuSampler> cpu_sampler() override { return inner_->cpu_sampler(); }
    platform::CoreCounts cores() override { return inner_->cores(); }
    std::vector<platform::Partition> partitions() override { return inner_->partitions(); }
    std::optional<platform::DiskUsage> disk_usage(const std::string& mountpoint) override {
        return inner_->disk_usage(mountpoint);
    }
    std::vector<std::uint32_t> process_ids() override { return inner_->process_ids(); }
    platform::OsIdentity os_identity() override { return inner_->os_identity(); }
    std::optional<std::chrono::system_clock::time_point> boot_time() override { return inner_->boot_time(); }
    std::optional<platform::Battery> battery() override { return inner_->battery(); }
    std::vector<platform::NetInterface> interfaces() override { return inner_->interfaces(); }
    bool trim_working_set(std::uint32_t pid) override { return inner_->trim_working_set(pid); }
    bool purge_standby_list() override { return inner_->purge_standby_list(); }

private:
    std::shared_ptr<platform::Metrics> inner_;
    std::mutex lock_;
    std::condition_variable released_;
    bool hold_ = true;
    std::optional<std::thread::id> held_;
};

bool card_says(const Session& session, const QString& card, const QString& text) {
    auto* widget = shown<QWidget>(session, card);
    if (!widget) return false;
    for (auto* label : widget->findChildren<QLabel*>()) {
        if (label->text() == text) return true;
    }
    return false;
}

TEST(PcScanPage, AReportFromAnAbandonedRunNeverLandsInTheNewerOne) {
    auto pc = machine(3s);
    platform::sim::pin_memory(*pc, 16ULL << 30, 50.0);
    Session session(pc, add_scan, "pc_scan");
    auto system = pc->system();
    auto held = std::make_shared<HeldFirstScan>(system->metrics);
    system->metrics = held;
    platform::ScopedSystem guard(system);

    start_scan(session);  // this run read memory at 50 % and reports late
    ASSERT_TRUE(pump_until([&] { return held->holding(); }));
    session.dash->open_feature("safe_secure");
    platform::sim::pin_memory(*pc, 16ULL << 30, 80.0);
    session.dash->open_feature("pc_scan");
    start_scan(session);
    ASSERT_TRUE(pump_long([&] {
        auto* title = shown<QLabel>(session, "scanTitle");
        return title && title->text() == "VERIFYING SYSTEM FILES...";
    }));
    held->release();  // the first run reports now, while the second checks the files
    ASSERT_TRUE(pump_long([&] { return shown<QWidget>(session, "scanResult") != nullptr; }));
    EXPECT_TRUE(card_says(session, "scanCheck:Memory", "WARNING"));
}

}  // namespace
}  // namespace quarvel::pages
