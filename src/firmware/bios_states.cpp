#include "firmware/bios_states.h"

#include "firmware/cim_record.h"
#include "platform/platform.h"

namespace quarvel::firmware {

namespace {

bool is_true(const nlohmann::json& record, std::string_view member) {
    const auto found = record.find(member);
    return found != record.end() && found->is_boolean() && found->get<bool>();
}

std::string enabled_text(bool enabled) { return enabled ? "Enabled" : "Disabled"; }

}  // namespace

BiosStates detect_bios_states() {
    BiosStates states;
    if (!platform::is_windows()) return states;
    const auto record = read_cim_record(std::string(BIOS_STATES_SCRIPT), BIOS_STATES_TIMEOUT);
    if (!record) return states;

    const auto cores = whole_number(*record, "Cores");
    const auto threads = whole_number(*record, "Threads");
    if (cores && threads && *cores > 0) states.emplace(STATE_SMT, enabled_text(*threads > *cores));

    // Under a running hypervisor the processor no longer reports its firmware switch,
    // so either answer that says yes is enough.
    if (reported(*record, "VirtFw") || reported(*record, "Hyperv")) {
        states.emplace(STATE_VIRTUALIZATION, enabled_text(is_true(*record, "VirtFw") || is_true(*record, "Hyperv")));
    }

    if (reported(*record, "Dep")) states.emplace(STATE_NX, enabled_text(is_true(*record, "Dep")));

    const auto rated = whole_number(*record, "MemSpeed");
    const auto configured = whole_number(*record, "MemConfigured");
    if (rated && configured && *rated > 0) {
        states.emplace(STATE_XMP, *configured >= *rated ? std::string("Enabled")
                                                        : "Off (" + std::to_string(*configured) + " MHz of " +
                                                              std::to_string(*rated) + " MHz)");
    }
    return states;
}

}  // namespace quarvel::firmware
