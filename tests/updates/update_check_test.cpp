/*
 * Checks decide_update_check, which turns a reading of the site, the kind of check, the dismissed
 * release key and this copy's stored baseline into an outcome, a banner flag and perhaps a new
 * baseline to store. The tests pass all of these in by hand, so nothing is fetched or saved. A
 * build number decides where there is one; otherwise the installer's size is compared with the
 * baseline, which holds only for the executable whose stamp it carries.
 */
#include <gtest/gtest.h>

#include "app/product.h"
#include "updates/update_check.h"

namespace quarvel::updates {
namespace {

// A stamp has the form of a time in nanoseconds, a colon and the size of the executable in bytes.
const std::string STAMP = "1733900000123456789:48213504";

SiteReading reading(UpdateRecord record, std::optional<std::uint64_t> size = std::nullopt) {
    return {std::move(record), size, STAMP};
}

TEST(UpdateCheck, AHigherBuildIsAvailableAndADismissalHoldsOnlyForQuietChecks) {
    const auto site = reading({.version = "2.2", .build = config::APP_BUILD + 1, .notes = "Faster"});
    const auto quiet = decide_update_check(site, false, "", {});
    EXPECT_EQ(quiet.outcome, CheckOutcome::Available);
    EXPECT_TRUE(quiet.show_banner);
    EXPECT_EQ(quiet.record->notes, "Faster");

    // The dismissal is stored as the release's key, so it silences this one release and a later
    // build shows its banner again.
    const std::string dismissed = update_key(*quiet.record);
    EXPECT_FALSE(decide_update_check(site, false, dismissed, {}).show_banner);
    EXPECT_TRUE(decide_update_check(site, true, dismissed, {}).show_banner);
    // A dismissal hides the banner but doesn't change the outcome: the update still counts as
    // available.
    EXPECT_EQ(decide_update_check(site, false, dismissed, {}).outcome, CheckOutcome::Available);
}

TEST(UpdateCheck, NothingReadIsAnErrorAndTheSameBuildIsCurrent) {
    // A default reading has no record, which stands for a site that couldn't be read.
    EXPECT_EQ(decide_update_check({}, true, "", {}).outcome, CheckOutcome::Error);
    EXPECT_EQ(decide_update_check(reading({.build = config::APP_BUILD}), true, "", {}).outcome,
              CheckOutcome::Current);
}

TEST(UpdateCheck, ANewFileUnderTheSameBuildCountsOnlyAgainstThisCopysBaseline) {
    // This record has no build number, so only the size of the installer can tell that something
    // new was published.
    const UpdateRecord site{.version = "2.1", .url = "https://site.test/Quarvel-Setup.exe"};

    // The first check after installing records the size and stamp instead.
    const auto first = decide_update_check(reading(site, 52'428'800), false, "", {});
    EXPECT_EQ(first.outcome, CheckOutcome::Current);
    ASSERT_TRUE(first.remember_baseline);
    EXPECT_EQ(*first.remember_baseline, (InstallerBaseline{52'428'800, STAMP}));

    // 53,000,000 differs from the stored 52,428,800 and the stamp is unchanged, so the file is
    // new. No baseline is offered here: storing the new size now would make the next check report
    // the copy as current without an update.
    const auto later = decide_update_check(reading(site, 53'000'000), false, "", *first.remember_baseline);
    EXPECT_EQ(later.outcome, CheckOutcome::Available);
    EXPECT_FALSE(later.remember_baseline);
    EXPECT_EQ(later.record->notes, SIZE_ONLY_NOTES);
    // With no build the key is made from the size, so a dismissal of this file ends when another
    // size appears.
    EXPECT_EQ(update_key(*later.record), "size-53000000");
    EXPECT_FALSE(decide_update_check(reading(site, 53'000'000), false, "size-53000000", *first.remember_baseline)
                     .show_banner);

    // After an update the copy has a new stamp: the site's size is its new baseline.
    const auto updated = decide_update_check(reading(site, 53'000'000), false, "",
                                             InstallerBaseline{52'428'800, "1733999999000000000:48300000"});
    EXPECT_EQ(updated.outcome, CheckOutcome::Current);
    EXPECT_EQ(updated.remember_baseline, (InstallerBaseline{53'000'000, STAMP}));

    // An unknown size is never a new file, and records nothing.
    const auto unknown = decide_update_check(reading(site), false, "", *first.remember_baseline);
    EXPECT_EQ(unknown.outcome, CheckOutcome::Current);
    EXPECT_FALSE(unknown.remember_baseline);

    // Notes the site gives are kept.
    UpdateRecord with_notes = site;
    with_notes.notes = "Rebuilt installer";
    EXPECT_EQ(decide_update_check(reading(with_notes, 53'000'000), false, "", *first.remember_baseline).record->notes,
              "Rebuilt installer");
}

}  // namespace
}  // namespace quarvel::updates
