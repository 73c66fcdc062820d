// The seam's contract on the simulated PC.

#include "seam_contract.h"

#include "platform/sim/sim_pc.h"

namespace quarvel::platform::contract {
namespace {

class SimulatedPcBackend {
public:
    std::shared_ptr<System> system() { return pc_->system(); }

    std::filesystem::path folder() {
        const auto path = pc_->folder(KnownFolder::Temp) / ("contract-" + std::to_string(++folders_));
        std::filesystem::create_directories(path);
        return path;
    }

    bool make_folder_link(const std::filesystem::path& link, const std::filesystem::path& target) {
        std::error_code error;
        std::filesystem::create_directory_symlink(target, link, error);
        return !error;
    }

    void hold_open(const std::filesystem::path& file) { pc_->mark_in_use(file); }
    // The machine's folders go with it; nothing else ever removes the file.
    void release(const std::filesystem::path&) {}

    Args outliving_tool(const std::string& said) {
        const Args tool{"contract-tool", said};
        pc_->answer(tool, {.hang = true, .pieces = {{.text = said + "\n"}}});
        return tool;
    }

    // Its tools are answers, not processes: none is left running.
    bool tool_tree_gone(const CommandOutput&) { return true; }

private:
    std::shared_ptr<sim::SimPc> pc_ = sim::SimPc::create({.default_machine = false});
    int folders_ = 0;
};

INSTANTIATE_TYPED_TEST_SUITE_P(SimulatedPc, SeamContract, SimulatedPcBackend);

}  // namespace
}  // namespace quarvel::platform::contract
