// The program that the simulated-PC tests start as "the program's own executable":
// like the real program's worker modes, it opens the simulated machine that
// QUARVEL_SIMULATE names and changes it.
//
//   sim_machine_tool set <name> <value> [--elevated]
//       writes <value> as text under CHILD_KEY, and under "<name> elevated" whether
//       it ran elevated ("yes" or "no"); exits with CHILD_EXIT_CODE

#include <string>

#include "platform/process_environment.h"
#include "platform/sim/sim_pc.h"

using namespace quarvel::platform;

constexpr const char* CHILD_KEY = R"(Software\Quarvel Child)";
constexpr const char* ELEVATED_MARK = "--elevated";
constexpr int CHILD_EXIT_CODE = 7;
constexpr int USAGE_EXIT_CODE = 2;

int main(int argc, char** argv) {
    std::vector<std::string> args = process_arguments(argc, argv);
    const bool marked_elevated = args.size() == 5 && args[4] == ELEVATED_MARK;
    if (marked_elevated) args.pop_back();
    const auto dir = sim::simulation_dir({});
    if (!dir || args.size() != 4 || args[1] != "set") return USAGE_EXIT_CODE;
    const auto pc = sim::SimPc::create(
        {.dir = *dir, .persistent = true, .default_machine = false, .started_elevated = marked_elevated});
    pc->set_value(Hive::HKCU, CHILD_KEY, args[2], RegType::Sz, args[3]);
    pc->set_value(Hive::HKCU, CHILD_KEY, args[2] + " elevated", RegType::Sz, std::string(pc->elevated() ? "yes" : "no"));
    return CHILD_EXIT_CODE;
}
