#include "pages/system_restore_model.h"

#include <gtest/gtest.h>

namespace quarvel::pages {
namespace {

TEST(SystemRestoreModel, RowsAndQuestionsNameThePointAsWindowsKeepsIt) {
    const RestorePoint named{41, "Before 'big' update", "2025-01-31T14:05:09.0000000+01:00"};
    const RestorePoint undated{42, "Restore point", std::nullopt};
    EXPECT_EQ(restore_row_texts(named),
              (RestoreRowTexts{"Before 'big' update", "Created: January 31, 2025 at 02:05 PM"}));
    EXPECT_EQ(restore_row_texts(undated), (RestoreRowTexts{"Restore point", "Created: Unknown date"}));

    EXPECT_EQ(restore_confirmation(named),
              (Confirmation{"Restore your PC",
                            "This will restore Windows to \"Before 'big' update\" and restart your PC immediately. Save "
                            "any open work first \xE2\x80\x94 this can't be undone."}));
    EXPECT_EQ(delete_confirmation(named),
              (Confirmation{"Delete restore point", "Delete \"Before 'big' update\"? This can't be undone."}));
    EXPECT_EQ(delete_all_confirmation().title, "Delete all restore points");

    EXPECT_TRUE(can_restore(named));
    EXPECT_FALSE(can_restore(RestorePoint{std::nullopt, "x", std::nullopt}));
}

TEST(SystemRestoreModel, TheEntryIsTrimmedAndTheStatusColourFollowsTheOutcome) {
    EXPECT_EQ(typed_description("  Before drivers \t"), "Before drivers");
    EXPECT_EQ(typed_description("   "), "");
    EXPECT_EQ(restore_action_status({true, "Deleted this restore point."}),
              (StatusLine{"Deleted this restore point.", std::string(config::COLOR_SUCCESS)}));
    EXPECT_EQ(restore_action_status({false, "A new system restore point cannot be created."}),
              (StatusLine{"A new system restore point cannot be created.", std::string(config::COLOR_DANGER)}));
}

}  // namespace
}  // namespace quarvel::pages
