#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_pc.h"
#include "store/app_settings.h"

namespace quarvel::testing {

// A fresh simulated PC (with its own home folder) installed for one test.
struct SimulatedHome {
    std::shared_ptr<platform::sim::SimPc> pc = platform::sim::SimPc::create({.default_machine = false});
    platform::ScopedSystem guard{pc->system()};

    std::filesystem::path file(const std::string& name) const { return store::config_dir() / name; }

    void write(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories(store::config_dir());
        std::ofstream(file(name), std::ios::binary) << text;
    }

    // The temporary files a save left behind in the folder.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(store::config_dir())) {
            if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename().string());
        }
        return names;
    }

    std::string read(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

}  // namespace quarvel::testing
