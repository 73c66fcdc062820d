// The update logic against the simulated PC's update site, over real HTTP on loopback.

#include <gtest/gtest.h>

#include <fstream>

#include "app/product.h"
#include "platform/crypto.h"
#include "platform/platform.h"
#include "platform/sim/sim_pc.h"
#include "platform/sim/sim_update_site.h"
#include "updates/installer_download.h"
#include "updates/update_check.h"
#include "updates/update_info.h"

namespace quarvel::updates {
namespace {

using platform::sim::SimRelease;
using platform::sim::SimUpdateSite;

// Each test gets its own simulated PC and its own running update site, and the update code is
// pointed at that site's addresses for the length of the test.
class SimulatedSite : public ::testing::Test {
protected:
    void SetUp() override {
        // start may give no site, and a fatal failure in SetUp keeps the test body from running
        // and using the null pointer.
        ASSERT_TRUE(site);
        use_update_site({site->manifest_url(), site->page_url()});
    }
    // The addresses are kept outside the fixture, so the product's own are put back before this
    // site goes away.
    void TearDown() override { use_update_site({config::update_manifest_url(), config::update_page_url()}); }

    // Shortens the simulated transfer to 300 milliseconds and leaves the other fields of the
    // release as they were given.
    static SimRelease quick(SimRelease release = {}) {
        release.download_time = std::chrono::milliseconds(300);
        return release;
    }

    // The order of these three members matters. The site is started on the PC with the PC's system
    // already in force, and destruction runs backwards: the site ends first, then the guard, then
    // the PC.
    std::shared_ptr<platform::sim::SimPc> pc = platform::sim::SimPc::create({.default_machine = false});
    platform::ScopedSystem guard{pc->system()};
    std::unique_ptr<SimUpdateSite> site = SimUpdateSite::start(*pc, quick());
};

TEST_F(SimulatedSite, PublishesAReleaseWhoseInstallerArrivesInPiecesAndMatchesItsChecksum) {
    const SiteReading reading = read_update_site();
    ASSERT_TRUE(reading.record);
    EXPECT_EQ(reading.record->version, "2.2");
    EXPECT_EQ(reading.record->build, 2);
    EXPECT_EQ(reading.record->url, site->installer_url());
    EXPECT_EQ(reading.record->sha256, platform::to_hex(platform::sha256(site->installer())));
    EXPECT_EQ(reading.installer_size, site->release().installer_bytes);
    EXPECT_FALSE(reading.exe_stamp.empty());  // the site puts the program on the machine
    // The manifest already names an installer, so the page is not asked for.
    EXPECT_EQ(site->requests(SimUpdateSite::Document::Page), 0);

    std::vector<int> progress;
    const Download download = download_installer(*reading.record, [&](int percent) { progress.push_back(percent); });
    ASSERT_TRUE(download.path) << download.reason;
    EXPECT_TRUE(download.checksum_matched);
    // More than ten reports show that the body was handled piece by piece; a body taken in one go
    // would give far fewer.
    EXPECT_GT(progress.size(), 10u);
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(SimulatedSite, ThePageAloneStillDescribesTheRelease) {
    // Publishing again replaces the release of SetUp while the addresses stay valid. With the
    // manifest gone the page has to supply every field, and it gives no checksum, which is why
    // sha256 is empty below.
    site->publish(quick({.manifest = false}));
    const auto record = fetch_update_info();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->version, "2.2");
    EXPECT_EQ(record->build, 2);
    EXPECT_EQ(record->url, site->installer_url());
    EXPECT_EQ(record->sha256, "");
    EXPECT_EQ(record->notes, site->release().notes);

    // With the site down neither document can be read, and that is the case that gives no record
    // at all.
    site->set_down(true);
    EXPECT_EQ(fetch_update_info(), std::nullopt);
}

TEST_F(SimulatedSite, ATamperedInstallerFailsItsChecksum) {
    site->publish(quick({.tampered = true}));
    const auto record = fetch_update_info();
    ASSERT_TRUE(record);
    // An empty progress function is passed, so the download has to cope with having nobody to
    // report to.
    const Download download = download_installer(*record, {});
    EXPECT_FALSE(download.path);
    EXPECT_EQ(download.reason, "the file didn't match its checksum.");
    // A wrong checksum is tried again like any other failed attempt, so the whole installer is
    // requested the full number of times.
    EXPECT_EQ(site->requests(SimUpdateSite::Document::Installer), DOWNLOAD_ATTEMPTS);
}

}  // namespace
}  // namespace quarvel::updates
