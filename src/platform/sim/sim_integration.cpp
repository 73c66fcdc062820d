// The Task Scheduler and the installer's uninstaller on the simulated PC.

#include "platform/sim/sim_integration.h"

#include <fstream>
#include <map>
#include <optional>

#include "platform/sim/sim_parts.h"
#include "platform/text.h"

namespace quarvel::platform::sim {

namespace {

using ordered_json = nlohmann::ordered_json;
using std::chrono::milliseconds;

// How long schtasks takes on a machine that plays a real PC: the Task Scheduler
// service answers over RPC, and registering a task writes its definition.
constexpr milliseconds QUERY_TIME{280};
constexpr milliseconds CREATE_TIME{650};
constexpr milliseconds DELETE_TIME{420};

constexpr const char* NOT_FOUND = "ERROR: The system cannot find the file specified.\n";
constexpr const char* ACCESS_DENIED = "ERROR: Access is denied.\n";

ordered_json& task_list(SimPc& pc) {
    ordered_json& tasks = pc.state()["tasks"];
    if (!tasks.is_array()) tasks = ordered_json::array();
    return tasks;
}

// The root folder's tasks are named with or without their leading backslash.
std::string task_key(std::string name) {
    while (!name.empty() && name.front() == '\\') name.erase(name.begin());
    return ascii_lower(name);
}

ordered_json* find_task(SimPc& pc, const std::string& name) {
    for (auto& task : task_list(pc)) {
        if (task_key(task.value("name", "")) == task_key(name)) return &task;
    }
    return nullptr;
}

CommandAnswer answer(SimPc& pc, int exit_code, std::string out, std::string err, milliseconds work) {
    CommandAnswer given{exit_code, std::move(out), std::move(err)};
    if (pc.real_clock()) given.delay = work;
    return given;
}

// The options after the verb, by lower-case name; a flag has an empty value.
struct Options {
    std::string verb;
    std::map<std::string, std::string> values;
    std::optional<std::string> invalid;  // the first option schtasks would not take
};

Options parse(const Args& args) {
    static const std::map<std::string, bool> TAKES_VALUE{{"/tn", true}, {"/tr", true}, {"/sc", true},
                                                         {"/rl", true}, {"/f", false},  {"/fo", true}};
    Options options;
    if (args.size() < 2) return options;
    options.verb = ascii_lower(args[1]);
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string name = ascii_lower(args[i]);
        const auto known = TAKES_VALUE.find(name);
        if (known == TAKES_VALUE.end() || (known->second && i + 1 >= args.size())) {
            options.invalid = args[i];
            return options;
        }
        options.values[name] = known->second ? args[++i] : "";
    }
    return options;
}

std::string invalid_option(const std::string& option, const std::string& verb) {
    return "ERROR: Invalid argument/option - '" + option + "'.\nType \"SCHTASKS " + ascii_upper(verb) +
           " /?\" for usage.\n";
}

std::string padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size() + 1, ' ');
}

// The table schtasks prints by default.
std::string task_table(const std::vector<const ordered_json*>& tasks) {
    std::string table = "\nFolder: \\\n" + padded("TaskName", 40) + padded("Next Run Time", 22) + "Status\n" +
                        std::string(40, '=') + " " + std::string(22, '=') + " " + std::string(15, '=') + "\n";
    for (const ordered_json* task : tasks) {
        table += padded(task->value("name", ""), 40) + padded("N/A", 22) + "Ready\n";
    }
    return table;
}

CommandAnswer query(SimPc& pc, const Options& options) {
    std::vector<const ordered_json*> shown;
    if (const auto name = options.values.find("/tn"); name != options.values.end()) {
        const ordered_json* task = find_task(pc, name->second);
        if (!task) return answer(pc, 1, "", NOT_FOUND, QUERY_TIME);
        shown.push_back(task);
    } else {
        for (const auto& task : task_list(pc)) shown.push_back(&task);
    }
    return answer(pc, 0, task_table(shown), "", QUERY_TIME);
}

CommandAnswer create(SimPc& pc, const Options& options) {
    for (const char* mandatory : {"/tn", "/tr", "/sc"}) {
        if (!options.values.count(mandatory)) {
            return answer(pc, 1, "", std::string("ERROR: Invalid syntax. Mandatory option '") + mandatory + "' is missing.\n"
                                         "Type \"SCHTASKS /CREATE /?\" for usage.\n",
                          QUERY_TIME);
        }
    }
    const std::string& name = options.values.at("/tn");
    const auto level = options.values.find("/rl");
    const bool highest = level != options.values.end() && ascii_lower(level->second) == "highest";
    if (highest && !pc.elevated()) return answer(pc, 1, "", ACCESS_DENIED, CREATE_TIME);
    ordered_json* existing = find_task(pc, name);
    // Without /F schtasks asks on the console whether to replace; with no one to answer it gives up.
    if (existing && !options.values.count("/f")) {
        return answer(pc, 1, "WARNING: The task name \"" + name + "\" already exists. Do you want to replace it (Y/N)? ",
                      "", CREATE_TIME);
    }
    if (existing && existing->value("highest", false) && !pc.elevated()) {
        return answer(pc, 1, "", ACCESS_DENIED, CREATE_TIME);
    }
    const ordered_json task{{"name", name},
                            {"run", options.values.at("/tr")},
                            {"schedule", ascii_upper(options.values.at("/sc"))},
                            {"highest", highest}};
    if (existing) {
        *existing = task;
    } else {
        task_list(pc).push_back(task);
    }
    pc.changed();
    return answer(pc, 0, "SUCCESS: The scheduled task \"" + name + "\" has successfully been created.\n", "",
                  CREATE_TIME);
}

CommandAnswer remove(SimPc& pc, const Options& options) {
    const auto name = options.values.find("/tn");
    if (name == options.values.end()) {
        return answer(pc, 1, "",
                      "ERROR: Invalid syntax. Mandatory option '/tn' is missing.\n"
                      "Type \"SCHTASKS /DELETE /?\" for usage.\n",
                      QUERY_TIME);
    }
    const ordered_json* task = find_task(pc, name->second);
    if (!task) return answer(pc, 1, "", NOT_FOUND, DELETE_TIME);
    // A task registered to run with the highest privileges is the administrators' to remove.
    if (task->value("highest", false) && !pc.elevated()) return answer(pc, 1, "", ACCESS_DENIED, DELETE_TIME);
    const std::string shown = name->second;
    auto& tasks = task_list(pc);
    tasks.erase(tasks.begin() + (task - &tasks.front()));
    pc.changed();
    return answer(pc, 0, "SUCCESS: The scheduled task \"" + shown + "\" was successfully deleted.\n", "",
                  DELETE_TIME);
}

std::optional<CommandAnswer> schtasks(SimPc& pc, const Args& args) {
    const Options options = parse(args);
    if (options.verb == "/query") {
        if (options.invalid) return answer(pc, 1, "", invalid_option(*options.invalid, "/QUERY"), QUERY_TIME);
        return query(pc, options);
    }
    if (options.verb == "/create") {
        if (options.invalid) return answer(pc, 1, "", invalid_option(*options.invalid, "/CREATE"), QUERY_TIME);
        return create(pc, options);
    }
    if (options.verb == "/delete") {
        if (options.invalid) return answer(pc, 1, "", invalid_option(*options.invalid, "/DELETE"), QUERY_TIME);
        return remove(pc, options);
    }
    return answer(pc, 1, "", "ERROR: Invalid argument/option - '" + (args.size() > 1 ? args[1] : std::string()) +
                                 "'.\nType \"SCHTASKS /?\" for usage.\n",
                  QUERY_TIME);
}

}  // namespace

void teach_integration_tools(SimPc& pc) {
    pc.handle("schtasks", [&pc](const Args& args) { return schtasks(pc, args); });
}

std::vector<SimTask> scheduled_tasks(SimPc& pc) {
    std::lock_guard guard(pc.lock());
    std::vector<SimTask> tasks;
    for (const auto& task : task_list(pc)) {
        tasks.push_back({task.value("name", ""), task.value("run", ""), task.value("schedule", ""),
                         task.value("highest", false)});
    }
    return tasks;
}

void add_scheduled_task(SimPc& pc, const SimTask& task) {
    std::lock_guard guard(pc.lock());
    const ordered_json record{
        {"name", task.name}, {"run", task.run}, {"schedule", task.schedule}, {"highest", task.highest}};
    if (ordered_json* existing = find_task(pc, task.name)) {
        *existing = record;
    } else {
        task_list(pc).push_back(record);
    }
    pc.changed();
}

void place_uninstaller(SimPc& pc) {
    const std::filesystem::path folder = SimFiles(pc).own_executable().parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::ofstream(folder / "unins000.exe", std::ios::binary) << "MZ";
}

}  // namespace quarvel::platform::sim
