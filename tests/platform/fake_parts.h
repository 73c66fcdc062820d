#pragma once

// Tiny stand-ins for the parts of a System, for tests of the seam's own rules:
// each answers what the test sets and remembers what it was asked.

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quarvel::platform::fakes {

class FakeProcesses final : public Processes {
public:
    CommandOutput answer;
    std::vector<Args> calls;

    CommandOutput run(const Args& args, double) override {
        calls.push_back(args);
        return answer;
    }
    ProcessExit run_streaming(const Args&, const std::function<void(std::string_view)>&, double,
                              std::stop_token) override {
        return {};
    }
    ProcessExit run_wait(const Args&, double) override { return {}; }
    Result start_detached(const Args&) override { return {}; }
    Result start_shell_line_detached(const ShellLineStart&) override { return {}; }
    ProcessExit run_shell_line(const std::string&, double) override { return {}; }
    CommandOutput run_shell_line_captured(const std::string&, double) override { return {}; }
};

class FakeRegistry final : public Registry {
public:
    struct Write {
        std::string name;
        RegType type;
        RegValue value;
    };
    RegOutcome outcome;  // what every change answers
    std::vector<Write> writes;
    std::vector<std::string> deleted;

    std::optional<RegEntry> read(Hive, const std::string&, const std::string&) override { return std::nullopt; }
    RegOutcome write(Hive, const std::string&, const std::string& name, RegType type, const RegValue& value) override {
        writes.push_back({name, type, value});
        return outcome;
    }
    RegOutcome write_existing(Hive hive, const std::string& path, const std::string& name, RegType type,
                              const RegValue& value) override {
        return write(hive, path, name, type, value);
    }
    RegOutcome delete_value(Hive, const std::string&, const std::string& name) override {
        deleted.push_back(name);
        return outcome;
    }
    bool key_exists(Hive, const std::string&) override { return false; }
    RegOutcome probe_key(Hive, const std::string&) override { return outcome; }
    RegOutcome create_key(Hive, const std::string&) override { return outcome; }
    RegOutcome delete_key(Hive, const std::string& path) override {
        deleted.push_back(path);
        return outcome;
    }
    std::vector<std::string> sub_keys(Hive, const std::string&) override { return {}; }
    std::vector<RegEntry> values(Hive, const std::string&) override { return {}; }
};

class FakeShell final : public Shell {
public:
    std::vector<std::string> opened;

    Result open_url(const std::string& url) override {
        opened.push_back(url);
        return {true, ""};
    }
    Result open_path(const std::filesystem::path&) override { return {true, ""}; }
    Result show_in_folder(const std::filesystem::path&) override { return {true, ""}; }
};

// A System of fakes, installed for the lifetime of the object.
class FakeSystem {
public:
    explicit FakeSystem(bool windows = true) : guard_(assemble(windows)) {}

    const std::shared_ptr<FakeProcesses> processes = std::make_shared<FakeProcesses>();
    const std::shared_ptr<FakeRegistry> registry = std::make_shared<FakeRegistry>();
    const std::shared_ptr<FakeShell> shell = std::make_shared<FakeShell>();

private:
    std::shared_ptr<System> assemble(bool windows) const {
        auto system = std::make_shared<System>();
        system->windows = windows;
        system->processes = processes;
        system->registry = registry;
        system->shell = shell;
        return system;
    }

    ScopedSystem guard_;
};

}  // namespace quarvel::platform::fakes
