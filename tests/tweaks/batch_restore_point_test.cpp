// The restore point a batch of changes makes first, and when it holds the batch back.

#include "tweaks/batch_restore_point.h"

#include <chrono>
#include <fstream>

#include "platform/sim/sim_restore.h"
#include "sim_machine.h"
#include "store/app_settings.h"

namespace quarvel::tweaks {
namespace {

using namespace std::chrono;
using testing::SimMachine;

class BatchRestore : public SimMachine {
protected:
    std::vector<std::pair<std::string, bool>> log;
    LogAction log_to() {
        return [this](const std::string& message, bool ok) { log.emplace_back(message, ok); };
    }
    std::vector<std::string> descriptions() {
        std::vector<std::string> names;
        for (const auto& point : platform::sim::restore_points(*pc)) names.push_back(point.description);
        return names;
    }
};

TEST_F(BatchRestore, EachWayWindowsAnswersDecidesWhetherTheBatchGoesOn) {
    struct Case {
        const char* name;
        std::function<void(SimPc&)> machine;
        BatchRestoreStatus status;
        bool go_on;
        bool point_added;
        std::string log_start;
        std::string log_end;
        bool log_ok;
    };
    const std::vector<Case> cases{
        {"the default machine, its newest point days old", [](SimPc&) {}, BatchRestoreStatus::created, true, true,
         "Create restore point: Created restore point \"Quarvel: before Apply all tweaks\".", ".", true},
        {"a point made an hour ago",
         [](SimPc& pc) {
             platform::sim::add_restore_point(pc, "Earlier today", platform::now() - hours{1});
         },
         BatchRestoreStatus::too_soon, true, false,
         "Create restore point: A new system restore point cannot be created because one has already been created "
         "within the past 1440 minutes.",
         " The changes go on without a new one.", false},
        {"no administrator rights", [](SimPc& pc) { pc.set_elevated(false); }, BatchRestoreStatus::failed, false,
         false, "Create restore point: Checkpoint-Computer : Access is denied.", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc = SimPc::create();
        platform::ScopedSystem installed(pc->system());
        c.machine(*pc);
        log.clear();
        const auto before = descriptions();

        const BatchRestorePoint point = restore_point_before_batch("Apply all tweaks", log_to());
        EXPECT_EQ(point.status, c.status);
        EXPECT_EQ(point.go_on(), c.go_on);
        auto expected = before;
        if (c.point_added) expected.push_back("Quarvel: before Apply all tweaks");
        EXPECT_EQ(descriptions(), expected);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].first.rfind(c.log_start, 0), 0u) << log[0].first;
        EXPECT_TRUE(log[0].first.ends_with(c.log_end)) << log[0].first;
        EXPECT_EQ(log[0].second, c.log_ok);
    }
}

TEST_F(BatchRestore, TheFailureQuestionNamesTheBatchAndWindowsWords) {
    const auto question =
        batch_restore_failed_question("Apply all tweaks", {BatchRestoreStatus::failed, "Access is denied."});
    EXPECT_EQ(question.title, "No restore point");
    EXPECT_EQ(question.message,
              "Quarvel could not create a restore point before \"Apply all tweaks\": Access is denied.\n\n"
              "Make the changes without one?");
    EXPECT_EQ(batch_declined_log("Apply all tweaks"), "Apply all tweaks: not started without a restore point.");
}

TEST_F(BatchRestore, ThePreferenceIsOnUntilTheUserTurnsItOff) {
    EXPECT_TRUE(batch_restore_point_wanted());
    std::filesystem::create_directories(store::config_dir());
    for (const auto& [stored, wanted] :
         std::vector<std::pair<std::string, bool>>{{R"({"restore_point_before_batch": false})", false},
                                                   {R"({"restore_point_before_batch": true})", true},
                                                   {R"({"restore_point_before_batch": "no"})", true},
                                                   {R"({"remember_settings": false})", true}}) {
        SCOPED_TRACE(stored);
        std::ofstream(store::config_dir() / "settings.json", std::ios::binary) << stored;
        EXPECT_EQ(batch_restore_point_wanted(), wanted);
    }
}

}  // namespace
}  // namespace quarvel::tweaks
