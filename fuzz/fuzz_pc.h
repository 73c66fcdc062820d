#pragma once

// What the fuzz targets share: one simulated PC for the whole run, on which every
// console tool a reader starts prints the input under test, and whose home
// folder holds the store files a loader reads.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/sim/sim_pc.h"
#include "store/app_settings.h"

namespace quarvel::fuzz {

inline std::string as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input cut in two at its first NUL byte (the second part empty without one),
// for readers that take two texts.
inline std::pair<std::string, std::string> split_at_nul(const std::string& text) {
    const auto at = text.find('\0');
    if (at == std::string::npos) return {text, ""};
    return {text.substr(0, at), text.substr(at + 1)};
}

class FuzzPc {
public:
    static FuzzPc& get() {
        static FuzzPc pc;
        return pc;
    }

    // What every tool prints next, with the exit code it ends with.
    void tools_print(std::string text, int exit_code = 0) {
        *output_ = {.exit_code = exit_code, .out = std::move(text)};
        pc_->clear_command_log();  // one run's calls, not the whole campaign's
    }

    platform::sim::SimPc& machine() { return *pc_; }

    // Puts `text` in the store file `name` (under ~/.quarvel).
    void store_file(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories(store::config_dir());
        std::ofstream(store::config_dir() / name, std::ios::binary | std::ios::trunc) << text;
    }

private:
    FuzzPc() {
        for (const char* tool : {"sc", "powercfg", "powershell", "ping", "vssadmin", "nvidia-smi", "netsh",
                                 "ipconfig", "wmic", "bcdedit", "reg", "cmd"}) {
            pc_->handle(tool, [output = output_](const platform::Args&) { return *output; });
        }
    }

    std::shared_ptr<platform::sim::SimPc> pc_ = platform::sim::SimPc::create({.default_machine = false});
    platform::ScopedSystem guard_{pc_->system()};
    std::shared_ptr<platform::sim::CommandAnswer> output_ = std::make_shared<platform::sim::CommandAnswer>();
};

}  // namespace quarvel::fuzz
