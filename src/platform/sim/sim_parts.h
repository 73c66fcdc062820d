#pragma once

// The parts of one simulated PC that stand behind the seam's interfaces, and the
// tree its registry is kept in. Internal to platform/sim: handlers and tests use
// sim_pc.h.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sim/sim_pc.h"

namespace quarvel::platform::sim {

struct SimPc::Key {
    std::string name;
    std::vector<std::unique_ptr<Key>> children;  // kept in case-insensitive name order
    std::vector<RegEntry> values;                 // kept in creation order

    Key* child(const std::string& child_name);
    Key* add_child(const std::string& child_name);
    RegEntry* value(const std::string& value_name);

    // As saved in the machine file (sim_machine_file.cpp).
    nlohmann::ordered_json to_json() const;
    void from_json(const nlohmann::ordered_json& json);
};

class SimRegistry final : public Registry {
public:
    explicit SimRegistry(SimPc& pc) : pc_(pc) {}
    std::optional<RegEntry> read(Hive hive, const std::string& path, const std::string& name) override;
    RegOutcome write(Hive hive, const std::string& path, const std::string& name, RegType type,
                     const RegValue& value) override;
    RegOutcome write_existing(Hive hive, const std::string& path, const std::string& name, RegType type,
                              const RegValue& value) override;
    RegOutcome delete_value(Hive hive, const std::string& path, const std::string& name) override;
    bool key_exists(Hive hive, const std::string& path) override;
    RegOutcome probe_key(Hive hive, const std::string& path) override;
    RegOutcome create_key(Hive hive, const std::string& path) override;
    RegOutcome delete_key(Hive hive, const std::string& path) override;
    std::vector<std::string> sub_keys(Hive hive, const std::string& path) override;
    std::vector<RegEntry> values(Hive hive, const std::string& path) override;

private:
    std::optional<RegOutcome> write_refusal(Hive hive, const std::string& path);

    SimPc& pc_;
};

class SimProcesses final : public Processes {
public:
    explicit SimProcesses(SimPc& pc) : pc_(pc) {}
    CommandOutput run(const Args& args, double timeout_seconds) override;
    ProcessExit run_streaming(const Args& args, const std::function<void(std::string_view)>& on_output,
                              double timeout_seconds, std::stop_token stop) override;
    ProcessExit run_wait(const Args& args, double timeout_seconds) override;
    Result start_detached(const Args& args) override;
    Result start_shell_line_detached(const ShellLineStart& start) override;
    ProcessExit run_shell_line(const std::string& command_line, double timeout_seconds) override;
    CommandOutput run_shell_line_captured(const std::string& command_line, double wait_seconds) override;

private:
    CommandOutput play(const Args& args, double timeout_seconds,
                       const std::function<void(std::string_view)>& on_piece, std::stop_token stop = {});

    SimPc& pc_;
};

class SimElevation final : public Elevation {
public:
    explicit SimElevation(SimPc& pc) : pc_(pc) {}
    bool is_elevated() override;
    ElevatedStart start_elevated(const std::string& file, const std::string& parameters, int show,
                                 double wait_seconds) override;

private:
    SimPc& pc_;
};

class SimShell final : public Shell {
public:
    explicit SimShell(SimPc& pc) : pc_(pc) {}
    Result open_url(const std::string& url) override;
    Result open_path(const std::filesystem::path& path) override;
    Result show_in_folder(const std::filesystem::path& path) override;
    Result empty_recycle_bin() override;

private:
    Result record(const char* verb, const std::filesystem::path& path);

    SimPc& pc_;
};

class SimFiles final : public Files {
public:
    explicit SimFiles(SimPc& pc) : pc_(pc) {}
    std::filesystem::path known_folder(KnownFolder folder) override;
    std::filesystem::path own_executable() override;
    Result atomic_replace(const std::filesystem::path& from, const std::filesystem::path& to) override;
    TreeRemoval remove_tree(const std::filesystem::path& folder, bool remove_root) override;
    HeldFile hold_file(const std::filesystem::path& file) override;
    std::string_view line_end() override { return "\r\n"; }

private:
    // Marked in use, or held.
    bool in_use(const std::filesystem::path& path);
    // Returns whether the folder is empty afterwards.
    bool remove_children(const std::filesystem::path& folder, TreeRemoval& removal);
    bool remove_entry(const std::filesystem::path& path, TreeRemoval& removal);

    SimPc& pc_;
};

class SimClock final : public Clock {
public:
    explicit SimClock(SimPc& pc) : pc_(pc) {}
    std::chrono::system_clock::time_point now() override;
    std::chrono::steady_clock::time_point steady_now() override;
    void sleep_for(std::chrono::milliseconds duration) override;

private:
    SimPc& pc_;
};

}  // namespace quarvel::platform::sim
