#include "diagnostics/restore_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/restore_actions.h"
#include "platform/platform.h"
#include "platform/sim/sim_pc.h"
#include "platform/sim/sim_restore.h"

namespace quarvel::diagnostics {
namespace {

using namespace std::chrono;
using platform::sim::CommandAnswer;
using platform::sim::SimPc;

// The default gaming PC, installed for one test.
class RestoreMachine : public ::testing::Test {
protected:
    std::shared_ptr<SimPc> pc = SimPc::create();
    platform::ScopedSystem guard{pc->system()};

    // Get-ComputerRestorePoint prints `answer` instead of the machine's points.
    void list_prints(CommandAnswer answer) {
        pc->handle("powershell", [answer](const platform::Args& args) -> std::optional<CommandAnswer> {
            if (args.back().find("Get-ComputerRestorePoint") == std::string::npos) return std::nullopt;
            return answer;
        });
    }

    std::vector<std::string> descriptions() {
        std::vector<std::string> names;
        for (const auto& point : platform::sim::restore_points(*pc)) names.push_back(point.description);
        return names;
    }

    int runs_of(const std::string& program) {
        const auto log = pc->command_log();
        return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const platform::Args& args) {
            return SimPc::program_name(args.front()) == program;
        }));
    }

    system_clock::time_point now() { return platform::now(); }
};

// ---------------------------------------------------------------- listing

TEST_F(RestoreMachine, ListsTheMachinesPointsInWindowsOrderWithReadableDates) {
    const auto points = list_restore_points();
    const auto machine = platform::sim::restore_points(*pc);
    ASSERT_EQ(points.size(), machine.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(points[i].description);
        EXPECT_EQ(points[i].sequence, machine[i].sequence);
        EXPECT_EQ(points[i].description, machine[i].description);
        ASSERT_TRUE(points[i].created_iso.has_value());
        EXPECT_NE(format_restore_time(points[i].created_iso), UNKNOWN_DATE);
    }
}

TEST_F(RestoreMachine, ReadsEveryShapeTheListingPrintsAndFailsToAnEmptyList) {
    const std::string iso = "2025-01-31T14:05:09.1234567+01:00";
    struct Case {
        const char* name;
        CommandAnswer answer;
        std::vector<RestorePoint> expected;
    };
    const Case cases[] = {
        {"one object stands for a list of one",
         {0, R"({"SequenceNumber":7,"Description":"Before driver","CreatedIso":")" + iso + "\"}", ""},
         {{7, "Before driver", iso}}},
        {"an array keeps its order",
         {0, R"([{"SequenceNumber":9,"Description":"B","CreatedIso":null},{"SequenceNumber":3,"Description":"A"}])", ""},
         {{9, "B", std::nullopt}, {3, "A", std::nullopt}}},
        {"a missing or empty description reads as Restore point",
         {0, R"([{"SequenceNumber":1,"Description":null},{"SequenceNumber":2,"Description":""},{"SequenceNumber":3}])",
          ""},
         {{1, "Restore point", std::nullopt}, {2, "Restore point", std::nullopt}, {3, "Restore point", std::nullopt}}},
        {"no sequence number", {0, R"({"Description":"X","CreatedIso":")" + iso + "\"}", ""}, {{std::nullopt, "X", iso}}},
        {"not JSON", {0, "Get-ComputerRestorePoint : Access denied", ""}, {}},
        {"only blanks", {0, "  \r\n", ""}, {}},
        {"a failing command, whatever it printed", {1, R"({"SequenceNumber":1})", ""}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list_prints(c.answer);
        EXPECT_EQ(list_restore_points(), c.expected);
    }
}

// ---------------------------------------------------------------- times

TEST(RestoreTime, ShowsTheTextsOwnWallClockAndUnknownDateForAnythingElse) {
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"2025-01-31T14:05:09.0000000+01:00", "January 31, 2025 at 02:05 PM"},
        {"2025-01-31T14:05:09.5-08:00", "January 31, 2025 at 02:05 PM"},  // the offset is not applied
        {"2024-12-05T00:07:00Z", "December 05, 2024 at 12:07 AM"},
        {"2024-07-09T12:59:59.123+05:30", "July 09, 2024 at 12:59 PM"},
        {"2024-02-29T23:00:00.0000000+00:00", "February 29, 2024 at 11:00 PM"},
        {std::nullopt, "Unknown date"},
        {"", "Unknown date"},
        {"yesterday", "Unknown date"},
        {"2025-13-01T10:00:00+01:00", "Unknown date"},
        {"2025-02-29T10:00:00+01:00", "Unknown date"},
        {"2025-01-31T24:00:00+01:00", "Unknown date"},
        {"2025-01-31T14:05:09.12345678+01:00", "Unknown date"},  // eight fraction digits
        {"2025-01-31T14:05:09.+01:00", "Unknown date"},
        {"2025-01-31 14:05:09", "Unknown date"},
        {"2025-01-31T14:05:09+01:00 trailing", "Unknown date"},
    };
    for (const auto& [text, shown] : cases) {
        SCOPED_TRACE(text.value_or("(none)"));
        EXPECT_EQ(format_restore_time(text), shown);
    }
}

TEST(RestoreTime, ReadsVssadminsUsFormOnly) {
    const auto base = parse_iso_wall_time("2025-01-31T14:05:09Z");
    ASSERT_TRUE(base);
    EXPECT_EQ(parse_shadow_time("1/31/2025 2:05:09 PM"), base);
    EXPECT_EQ(parse_shadow_time("01/31/2025 02:05:09 pm"), base);
    EXPECT_EQ(parse_shadow_time("1/31/2025 12:00:00 AM"), parse_iso_wall_time("2025-01-31T00:00:00Z"));
    EXPECT_EQ(parse_shadow_time("1/31/2025 12:30:00 PM"), parse_iso_wall_time("2025-01-31T12:30:00Z"));
    for (const char* other : {"31.01.2025 14:05:09", "2025-01-31 14:05:09", "1/31/2025 14:05:09", "1/31/2025 2:05 PM",
                              "13/31/2025 2:05:09 PM", "1/31/2025 2:05:09", ""}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(parse_shadow_time(other));
    }
}

// ---------------------------------------------------------------- shadow listings

constexpr const char* SET_TIME_LISTING =
    "vssadmin 1.1 - Volume Shadow Copy Service administrative command-line tool\n"
    "(C) Copyright 2001-2013 Microsoft Corp.\n\n"
    "Contents of shadow copy set ID: {11111111-0000-4000-a000-000000000001}\n"
    "   Contained 2 shadow copies at creation time: 1/31/2025 2:05:09 PM\n"
    "      Shadow Copy ID: {aaaaaaaa-0000-4000-a000-000000000001}\n"
    "         Original Volume: (C:)\\\\?\\Volume{6f0e1c2a}\\\n"
    "      Shadow Copy ID: {aaaaaaaa-0000-4000-a000-000000000002}\n"
    "         Original Volume: (C:)\\\\?\\Volume{6f0e1c2a}\\\n\n"
    "Contents of shadow copy set ID: {11111111-0000-4000-a000-000000000002}\n"
    "   Contained 1 shadow copies at creation time: 2/1/2025 9:00:00 AM\r\n"
    "      Shadow Copy ID: {aaaaaaaa-0000-4000-a000-000000000003}\r\n";

constexpr const char* OWN_TIME_LISTING =
    "Contents of shadow copy set ID: {11111111-0000-4000-a000-000000000003}\n"
    "   Shadow Copy ID: {bbbbbbbb-0000-4000-a000-000000000001}\n"
    "      Creation Time: 1/31/2025 2:05:09 PM\n"
    "   Shadow Copy ID: {bbbbbbbb-0000-4000-a000-000000000002}\n"
    "      Creation Time: 31.01.2025 14:06:00\n";

TEST(ShadowListing, ReadsTheSetLineLayoutAndTheOwnLineLayout) {
    const auto at = [](const char* iso) { return parse_iso_wall_time(iso); };
    EXPECT_EQ(read_shadow_listing(SET_TIME_LISTING),
              (std::vector<ShadowCopy>{{"{aaaaaaaa-0000-4000-a000-000000000001}", at("2025-01-31T14:05:09Z")},
                                       {"{aaaaaaaa-0000-4000-a000-000000000002}", at("2025-01-31T14:05:09Z")},
                                       {"{aaaaaaaa-0000-4000-a000-000000000003}", at("2025-02-01T09:00:00Z")}}));
    EXPECT_EQ(read_shadow_listing(OWN_TIME_LISTING),
              (std::vector<ShadowCopy>{{"{bbbbbbbb-0000-4000-a000-000000000001}", at("2025-01-31T14:05:09Z")},
                                       {"{bbbbbbbb-0000-4000-a000-000000000002}", std::nullopt}}));
}

TEST(ShadowListing, TakesTheNearestCopyInsideTheWindowInEitherDirection) {
    const auto point = *parse_iso_wall_time("2025-01-31T14:05:09.5000000+01:00");
    const auto copy = [](const char* id, seconds from_point) {
        return ShadowCopy{id, *parse_iso_wall_time("2025-01-31T14:05:09.5Z") + from_point};
    };
    struct Case {
        const char* name;
        std::vector<ShadowCopy> copies;
        std::optional<std::string> match;
    };
    const Case cases[] = {
        {"179 s after", {copy("late", 179s)}, "late"},
        {"179 s before", {copy("early", -179s)}, "early"},
        {"180 s after", {copy("late", 180s)}, std::nullopt},
        {"180 s before", {copy("early", -180s)}, std::nullopt},
        {"the nearest inside, not the first", {copy("far", 150s), copy("nearer", -20s), copy("nearest", 1s)}, "nearest"},
        {"a copy without a time", {{"untimed", std::nullopt}, copy("near", 60s)}, "near"},
        {"none", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matching_shadow_copy(c.copies, point), c.match);
    }
    // A whole-second listing against a point with a fraction: 14:08:08 is 178.5 s on.
    EXPECT_EQ(matching_shadow_copy({{"x", parse_shadow_time("1/31/2025 2:08:08 PM")}}, point), "x");
    EXPECT_EQ(matching_shadow_copy({{"x", parse_shadow_time("1/31/2025 2:08:10 PM")}}, point), std::nullopt);
}

// ---------------------------------------------------------------- creating

TEST_F(RestoreMachine, StoresTheDescriptionLiterallyAndRunsNothingElse) {
    struct Case {
        std::string typed;
        std::string stored;
    };
    const Case cases[] = {
        {"Before \"big\" update", "Before 'big' update"},
        {"$(Remove-Item C:\\Windows -Recurse); `whoami` & calc", "$(Remove-Item C:\\Windows -Recurse); `whoami` & calc"},
        {"it's'; Stop-Computer; '", "it's'; Stop-Computer; '"},
        {"\xE2\x80\x98quoted\xE2\x80\x99 \xE2\x80\x9C" "double\xE2\x80\x9D", "\xE2\x80\x98quoted\xE2\x80\x99 \xE2\x80\x9C"
                                                                          "double\xE2\x80\x9D"},
        {"", "Quarvel backup"},
        {"   ", "Quarvel backup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        pc->advance(hours{25});
        pc->clear_command_log();
        const CreateResult created = create_restore_point(c.typed);
        EXPECT_TRUE(created.ok) << created.message;
        EXPECT_EQ(created.status, CreateStatus::created);
        EXPECT_EQ(created.message, "Created restore point \"" + c.stored + "\".");
        EXPECT_EQ(descriptions().back(), c.stored);
        EXPECT_EQ(pc->command_log().size(), 1u);
    }
}

TEST_F(RestoreMachine, ASecondPointInsideTheFrequencyIsRefusedNotReportedAsCreated) {
    ASSERT_EQ(create_restore_point("First").status, CreateStatus::created);
    const std::size_t count = platform::sim::restore_points(*pc).size();

    pc->advance(hours{23});
    const CreateResult refused = create_restore_point("Second");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.status, CreateStatus::too_soon);
    EXPECT_EQ(refused.message,
              "A new system restore point cannot be created because one has already been created within the past 1440 "
              "minutes.");
    EXPECT_EQ(platform::sim::restore_points(*pc).size(), count);

    pc->advance(hours{2});
    EXPECT_EQ(create_restore_point("Second").status, CreateStatus::created);
    EXPECT_EQ(descriptions().back(), "Second");
}

// ---------------------------------------------------------------- restoring and deleting

TEST_F(RestoreMachine, RestoreAsksWindowsForThatPointOnly) {
    const auto points = list_restore_points();
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(restore_to_point(*points.front().sequence), (Result{true, std::string(RESTORE_STARTED)}));
    EXPECT_EQ(platform::sim::restores_requested(*pc), std::vector<std::int64_t>{*points.front().sequence});

    const Result unknown = restore_to_point(9999);
    EXPECT_FALSE(unknown.ok);
    EXPECT_NE(unknown.message.find("9999"), std::string::npos) << unknown.message;
    EXPECT_EQ(platform::sim::restores_requested(*pc).size(), 1u);
}

TEST_F(RestoreMachine, DeletingOnePointRemovesItsCopyAndLeavesTheOthers) {
    const auto before = list_restore_points();
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(delete_restore_point(before[1].created_iso), (Result{true, std::string(DELETED_ONE)}));
    EXPECT_EQ(list_restore_points(), (std::vector<RestorePoint>{before[0], before[2]}));
    EXPECT_EQ(platform::sim::shadow_copy_count(*pc), 2u);
}

TEST_F(RestoreMachine, DeletingOneMatchesItsCopyWithinTheWindowOnTheMachinesOwnListing) {
    const auto created = floor<seconds>(now() - hours{50});
    struct Case {
        const char* name;
        std::optional<seconds> copy_after;
        bool deleted;
    };
    const Case cases[] = {
        {"copy 179 s after", 179s, true},   {"copy 179 s before", -179s, true},
        {"copy 180 s after", 180s, false},  {"copy 180 s before", -180s, false},
        {"no copy at all", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto others = list_restore_points();
        platform::sim::add_restore_point(*pc, c.name, created, c.copy_after);
        const auto point = list_restore_points().back();
        // The seeded points are days away: only this one's copy can match.
        const Result removal = delete_restore_point(point.created_iso);
        EXPECT_EQ(removal.ok, c.deleted) << removal.message;
        if (c.deleted) {
            EXPECT_EQ(list_restore_points(), others);
        } else {
            EXPECT_EQ(removal.message, NO_MATCHING_SHADOW_COPY);
            EXPECT_EQ(list_restore_points().size(), others.size() + 1);
        }
    }
}

TEST_F(RestoreMachine, DeletingOneWithoutAUsableDateRunsNoTool) {
    const std::pair<std::optional<std::string>, std::string_view> cases[] = {
        {std::nullopt, MISSING_CREATION_DATE},
        {"", MISSING_CREATION_DATE},
        {"31/01/2025", UNREADABLE_CREATION_DATE},
    };
    for (const auto& [created, message] : cases) {
        SCOPED_TRACE(created.value_or("(none)"));
        EXPECT_EQ(delete_restore_point(created), (Result{false, std::string(message)}));
    }
    EXPECT_EQ(runs_of("vssadmin"), 0);
}

TEST_F(RestoreMachine, DeleteAllEmptiesTheVolumeAndThenFindsNothingToMatch) {
    const auto point = list_restore_points().front();
    EXPECT_EQ(delete_all_restore_points(), (Result{true, std::string(DELETED_ALL)}));
    EXPECT_TRUE(list_restore_points().empty());
    EXPECT_EQ(platform::sim::shadow_copy_count(*pc), 0u);
    EXPECT_EQ(delete_restore_point(point.created_iso), (Result{false, std::string(NO_MATCHING_SHADOW_COPY)}));
}

TEST_F(RestoreMachine, WithoutAdministratorRightsEveryActionFailsAndChangesNothing) {
    const auto points = list_restore_points();
    pc->set_elevated(false);
    EXPECT_TRUE(list_restore_points().empty());

    const CreateResult created = create_restore_point("x");
    EXPECT_EQ(created.status, CreateStatus::failed);
    const Result results[] = {created, restore_to_point(*points.front().sequence),
                              delete_restore_point(points.front().created_iso), delete_all_restore_points()};
    for (const Result& result : results) {
        SCOPED_TRACE(result.message);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.message.empty());
        EXPECT_EQ(result.message.find("vssadmin 1.1"), std::string::npos);  // its banner is not the news
    }
    EXPECT_EQ(results[2].message, platform::NEEDS_ADMIN);
    EXPECT_EQ(results[3].message,
              "Error: You don't have the correct permissions to run this command.  Please run this utility from a "
              "command window that has elevated administrator privileges.");
    pc->set_elevated(true);
    EXPECT_EQ(list_restore_points(), points);
    EXPECT_TRUE(platform::sim::restores_requested(*pc).empty());
}

// ---------------------------------------------------------------- the logged actions

TEST_F(RestoreMachine, EachActionLogsItsOutcome) {
    std::vector<std::pair<std::string, bool>> log;
    const LogAction record = [&log](const std::string& message, bool ok) { log.emplace_back(message, ok); };
    const auto points = list_restore_points();
    RestorePoint unnumbered = points[0];
    unnumbered.sequence.reset();

    run_create_restore_point("Pre-tweak", record);
    run_create_restore_point("Again", record);
    run_restore_to_point(points[0], record);
    run_restore_to_point(unnumbered, record);
    run_delete_restore_point(points[1], record);
    run_delete_all_restore_points(record);

    const std::string named = "'" + points[0].description + "'";
    EXPECT_EQ(log, (std::vector<std::pair<std::string, bool>>{
                       {"Create restore point: Created restore point \"Pre-tweak\".", true},
                       {"Create restore point: A new system restore point cannot be created because one has already "
                        "been created within the past 1440 minutes.",
                        false},
                       {"Restore to " + named + ": " + std::string(RESTORE_STARTED), true},
                       {"Restore to " + named + ": " + std::string(NO_SEQUENCE_NUMBER), false},
                       {"Delete '" + points[1].description + "': " + std::string(DELETED_ONE), true},
                       {"Delete all restore points: " + std::string(DELETED_ALL), true},
                   }));
}

TEST_F(RestoreMachine, OffWindowsEveryActionSaysSoAndTheListIsEmpty) {
    auto system = pc->system();
    system->windows = false;
    platform::ScopedSystem elsewhere(system);
    const Result windows_only{false, platform::WINDOWS_ONLY};
    EXPECT_TRUE(list_restore_points().empty());
    EXPECT_EQ(static_cast<const Result&>(create_restore_point("x")), windows_only);
    EXPECT_EQ(restore_to_point(1), windows_only);
    EXPECT_EQ(delete_all_restore_points(), windows_only);
    EXPECT_EQ(delete_restore_point("2025-01-31T14:05:09Z"), windows_only);
    EXPECT_EQ(format_restore_time("2025-01-31T14:05:09Z"), "January 31, 2025 at 02:05 PM");
    EXPECT_TRUE(pc->command_log().empty());
}

}  // namespace
}  // namespace quarvel::diagnostics
