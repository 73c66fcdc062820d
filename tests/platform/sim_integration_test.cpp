#include "platform/sim/sim_integration.h"

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace quarvel::platform::sim {
namespace {

struct Reply {
    const char* name;
    Args args;
    bool elevated;
    int exit_code;
    std::string out;
    std::string err;
};

// Each case on a machine holding one task that runs with the highest privileges.
TEST(SimTaskScheduler, AnswersAsSchtasksDoes) {
    const std::string table_head =
        "\nFolder: \\\nTaskName                                 Next Run Time          Status\n" + std::string(40, '=') +
        " " + std::string(22, '=') + " " + std::string(15, '=') + "\n";
    const Reply cases[] = {
        {"query", {"schtasks", "/Query", "/TN", "\\Quarvel Startup"}, false, 0,
         table_head + "Quarvel Startup                          N/A                    Ready\n", ""},
        {"query of a missing task", {"schtasks", "/query", "/tn", "Other"}, true, 1, "",
         "ERROR: The system cannot find the file specified.\n"},
        {"create with the highest privileges unelevated",
         {"schtasks", "/Create", "/TN", "New", "/TR", "x.exe", "/SC", "ONLOGON", "/RL", "HIGHEST", "/F"}, false, 1, "",
         "ERROR: Access is denied.\n"},
        {"create", {"schtasks", "/Create", "/TN", "New", "/TR", "x.exe", "/SC", "ONLOGON", "/F"}, false, 0,
         "SUCCESS: The scheduled task \"New\" has successfully been created.\n", ""},
        {"create without the command", {"schtasks", "/Create", "/TN", "New", "/SC", "ONLOGON"}, true, 1, "",
         "ERROR: Invalid syntax. Mandatory option '/tr' is missing.\nType \"SCHTASKS /CREATE /?\" for usage.\n"},
        {"delete of the elevated task unelevated", {"schtasks", "/Delete", "/TN", "Quarvel Startup", "/F"}, false, 1,
         "", "ERROR: Access is denied.\n"},
        {"delete", {"schtasks", "/Delete", "/TN", "quarvel startup", "/F"}, true, 0,
         "SUCCESS: The scheduled task \"quarvel startup\" was successfully deleted.\n", ""},
        {"unknown option", {"schtasks", "/Delete", "/TN", "Quarvel Startup", "/X"}, true, 1, "",
         "ERROR: Invalid argument/option - '/X'.\nType \"SCHTASKS /DELETE /?\" for usage.\n"},
    };
    for (const Reply& c : cases) {
        SCOPED_TRACE(c.name);
        auto pc = SimPc::create({.default_machine = false});
        add_scheduled_task(*pc, {"Quarvel Startup", "\"C:\\Q.exe\"", "ONLOGON", true});
        pc->set_elevated(c.elevated);
        const CommandOutput output = pc->system()->processes->run(c.args, 10);
        EXPECT_EQ(output.exit_code, c.exit_code);
        EXPECT_EQ(output.out, c.out);
        EXPECT_EQ(output.err, c.err);
    }
}

TEST(SimTaskScheduler, CreatedTasksAreKeptWithTheMachineAndReplacedUnderF) {
    const auto scratch = SimPc::create({.default_machine = false});  // its folder goes with it
    const auto dir = scratch->dir() / "saved";
    {
        auto pc = SimPc::create({.dir = dir, .persistent = true, .default_machine = false});
        ScopedSystem guard(pc->system());
        EXPECT_TRUE(run_cmd({"schtasks", "/Create", "/TN", "Q", "/TR", "a.exe", "/SC", "ONLOGON"}).ok);
        EXPECT_TRUE(
            run_cmd({"schtasks", "/Create", "/TN", "q", "/TR", "b.exe", "/SC", "onlogon", "/RL", "HIGHEST", "/F"}).ok);
        EXPECT_FALSE(run_cmd({"schtasks", "/Create", "/TN", "Q", "/TR", "c.exe", "/SC", "ONLOGON"}).ok);
    }
    auto again = SimPc::create({.dir = dir, .persistent = true, .default_machine = false});
    EXPECT_EQ(scheduled_tasks(*again), (std::vector<SimTask>{{"q", "b.exe", "ONLOGON", true}}));
}

}  // namespace
}  // namespace quarvel::platform::sim
