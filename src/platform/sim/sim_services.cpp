// `sc` on the simulated PC: the service control manager's view of the services that
// seed_tweaks_machine (or a test) added. Start types live in the registry like on
// Windows, so a registry tweak of a service's Start value shows in `sc qc` too.

#include <cstdio>

#include "platform/sim/sim_tweaks.h"
#include "platform/sim/sim_tool_text.h"

namespace quarvel::platform::sim {

namespace {

constexpr const char* SERVICES_KEY = R"(SYSTEM\CurrentControlSet\Services\)";

CommandAnswer access_denied() { return {5, "[SC] OpenService FAILED 5:\n\nAccess is denied.\n\n", ""}; }

CommandAnswer no_such_service() {
    return {1060, "[SC] OpenService FAILED 1060:\n\nThe specified service does not exist as an installed service.\n\n",
            ""};
}

// The name the service was installed under, whatever case the caller used.
std::optional<std::string> installed_name(SimPc& pc, const std::string& name) {
    std::lock_guard guard(pc.lock());
    const auto services = pc.state().find("services");
    if (services == pc.state().end() || !services->is_object()) return std::nullopt;
    for (const auto& [installed, ignored] : services->items()) {
        if (ascii_lower(installed) == ascii_lower(name)) return installed;
    }
    return std::nullopt;
}

std::uint64_t dword(SimPc& pc, const std::string& service, const std::string& value, std::uint64_t fallback) {
    auto entry = pc.value(Hive::HKLM, SERVICES_KEY + service, value);
    if (!entry || !std::holds_alternative<std::uint64_t>(entry->value)) return fallback;
    return std::get<std::uint64_t>(entry->value);
}

std::string text(SimPc& pc, const std::string& service, const std::string& value) {
    auto entry = pc.value(Hive::HKLM, SERVICES_KEY + service, value);
    if (!entry || !std::holds_alternative<std::string>(entry->value)) return "";
    return std::get<std::string>(entry->value);
}

std::string type_line(std::uint64_t type) {
    const char* word = type == 1 ? "KERNEL_DRIVER" : type == 0x20 ? "WIN32_SHARE_PROCESS" : "WIN32_OWN_PROCESS";
    char line[96];
    std::snprintf(line, sizeof line, "        TYPE               : %llx  %s\n", static_cast<unsigned long long>(type),
                  word);
    return line;
}

CommandAnswer query_config(SimPc& pc, const std::string& service) {
    static constexpr const char* START_WORDS[] = {"BOOT_START", "SYSTEM_START", "AUTO_START", "DEMAND_START",
                                                  "DISABLED"};
    const std::uint64_t start = dword(pc, service, "Start", 3);
    std::string start_word = start < 5 ? START_WORDS[start] : "DISABLED";
    if (start == 2 && dword(pc, service, "DelayedAutostart", 0) == 1) start_word += "  (DELAYED)";
    std::string out = "[SC] QueryServiceConfig SUCCESS\n\nSERVICE_NAME: " + service + "\n";
    out += type_line(dword(pc, service, "Type", 0x10));
    out += "        START_TYPE         : " + std::to_string(start) + "   " + start_word + "\n";
    out += "        ERROR_CONTROL      : 1   NORMAL\n";
    out += "        BINARY_PATH_NAME   : " + text(pc, service, "ImagePath") + "\n";
    out += "        LOAD_ORDER_GROUP   :\n        TAG                : 0\n";
    out += "        DISPLAY_NAME       : " + text(pc, service, "DisplayName") + "\n";
    out += "        DEPENDENCIES       :\n        SERVICE_START_NAME : LocalSystem\n";
    return {0, out, ""};
}

CommandAnswer state_report(SimPc& pc, const std::string& service, const char* state) {
    std::string out = "\nSERVICE_NAME: " + service + "\n" + type_line(dword(pc, service, "Type", 0x10));
    out += std::string("        STATE              : ") + state + "\n";
    out += "        WIN32_EXIT_CODE    : 0  (0x0)\n        SERVICE_EXIT_CODE  : 0  (0x0)\n";
    out += "        CHECKPOINT         : 0x0\n        WAIT_HINT          : 0x0\n";
    return {0, out, ""};
}

void set_running(SimPc& pc, const std::string& service, bool running) {
    std::lock_guard guard(pc.lock());
    pc.state()["services"][service]["running"] = running;
    pc.changed();
}

CommandAnswer change_config(SimPc& pc, const std::string& service, const Args& args) {
    // sc wants "start=" and its value as two arguments.
    std::optional<std::string> start;
    for (std::size_t i = 3; i + 1 < args.size(); ++i) {
        if (ascii_lower(args[i]) == "start=") start = ascii_lower(args[i + 1]);
    }
    const std::string path = SERVICES_KEY + service;
    std::uint64_t code = 0;
    bool delayed = false;
    if (start == "boot") code = 0;
    else if (start == "system") code = 1;
    else if (start == "auto") code = 2;
    else if (start == "delayed-auto") code = 2, delayed = true;
    else if (start == "demand") code = 3;
    else if (start == "disabled") code = 4;
    else return {1639, "DESCRIPTION:\n        Modifies a service entry in the registry and Service Database.\n"
                       "USAGE:\n        sc <server> config [service name] <option1> <option2>...\n", ""};
    pc.set_value(Hive::HKLM, path, "Start", RegType::Dword, code);
    pc.set_value(Hive::HKLM, path, "DelayedAutostart", RegType::Dword, std::uint64_t{delayed ? 1u : 0u});
    return {0, "[SC] ChangeServiceConfig SUCCESS\n", ""};
}

std::optional<CommandAnswer> sc(SimPc& pc, const Args& args) {
    if (args.size() < 3) return std::nullopt;
    const std::string verb = ascii_lower(args[1]);
    if (verb != "qc" && verb != "query" && verb != "config" && verb != "start" && verb != "stop") return std::nullopt;
    auto service = installed_name(pc, args[2]);
    if (!service) return no_such_service();
    if (verb == "qc") return query_config(pc, *service);
    const bool running = service_running(pc, *service);
    if (verb == "query") return state_report(pc, *service, running ? "4  RUNNING" : "1  STOPPED");
    if (!pc.elevated()) return access_denied();
    if (verb == "config") return change_config(pc, *service, args);
    if (verb == "stop") {
        if (!running) return CommandAnswer{1062, "[SC] ControlService FAILED 1062:\n\nThe service has not been started.\n\n", ""};
        set_running(pc, *service, false);
        return state_report(pc, *service, "3  STOP_PENDING");
    }
    if (dword(pc, *service, "Start", 3) == 4) {
        return CommandAnswer{1058,
                             "[SC] StartService FAILED 1058:\n\nThe service cannot be started, either because it is "
                             "disabled or because it has no enabled devices associated with it.\n\n",
                             ""};
    }
    if (running) {
        return CommandAnswer{1056, "[SC] StartService FAILED 1056:\n\nAn instance of the service is already running.\n\n",
                             ""};
    }
    set_running(pc, *service, true);
    return state_report(pc, *service, "2  START_PENDING");
}

}  // namespace

void add_service(SimPc& pc, const SimService& service) {
    const std::string path = SERVICES_KEY + service.name;
    pc.set_value(Hive::HKLM, path, "DisplayName", RegType::Sz, service.display_name);
    pc.set_value(Hive::HKLM, path, "ImagePath", RegType::ExpandSz, service.image_path);
    pc.set_value(Hive::HKLM, path, "Type", RegType::Dword, std::uint64_t{service.type});
    pc.set_value(Hive::HKLM, path, "Start", RegType::Dword, std::uint64_t{service.start});
    pc.set_value(Hive::HKLM, path, "ErrorControl", RegType::Dword, std::uint64_t{1});
    if (service.delayed) pc.set_value(Hive::HKLM, path, "DelayedAutostart", RegType::Dword, std::uint64_t{1});
    set_running(pc, service.name, service.running);
}

bool service_running(SimPc& pc, const std::string& name) {
    std::lock_guard guard(pc.lock());
    auto service = installed_name(pc, name);
    if (!service) return false;
    return pc.state()["services"][*service].value("running", false);
}

void teach_service_control(SimPc& pc) {
    pc.handle("sc", [&pc](const Args& args) { return sc(pc, args); });
}

}  // namespace quarvel::platform::sim
