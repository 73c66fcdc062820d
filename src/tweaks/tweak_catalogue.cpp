#include "tweaks/tweak_catalogue.h"

#include <algorithm>
#include <optional>

#include "firmware/bios_recommendations.h"
#include "firmware/firmware_actions.h"
#include "graphics/gpu_power_mode.h"
#include "graphics/graphics_actions.h"
#include "graphics/nvidia_settings.h"
#include "network/network_toggles.h"
#include "tweaks/general_tweaks.h"
#include "tweaks/record_keys.h"
#include "tweaks/recorded_actions.h"

namespace quarvel::tweaks {

namespace {

// Anything beyond the user's own hive: a machine-wide value, a service's start type,
// or a tool run against the machine (services, power plans, boot options, adapters,
// the driver's profile).
bool needs_machine_rights(const TweakFootprint& touches) {
    const bool machine_value = std::any_of(touches.registry.begin(), touches.registry.end(),
                                           [](const TweakFootprint::Value& value) { return value.hive == Hive::HKLM; });
    return machine_value || !touches.services.empty() || !touches.apply_commands.empty() ||
           !touches.revert_commands.empty();
}

struct Labels {
    std::string apply;
    std::string revert;
};

void add(std::vector<RecordedTweak>& catalogue, std::string record_key, std::string title, TweakEngine engine,
         std::optional<Labels> labels = std::nullopt) {
    const bool machine_wide = needs_machine_rights(engine.touches);
    Labels logged = labels.value_or(Labels{title, title});
    catalogue.push_back({std::move(record_key), std::move(title), std::move(logged.apply), std::move(logged.revert),
                         std::move(engine), machine_wide});
}

void add_general_tweaks(std::vector<RecordedTweak>& catalogue) {
    for (const GeneralTweak& tweak : GENERAL_TWEAKS) {
        add(catalogue, tweak_record_key(tweak.key), tweak.title, static_cast<const TweakEngine&>(tweak));
    }
}

void add_toggle(std::vector<RecordedTweak>& catalogue, const RecordedToggle& toggle, std::string title) {
    add(catalogue, toggle.record_key, std::move(title),
        {.apply = toggle.apply, .revert = toggle.revert, .touches = toggle.touches},
        Labels{toggle.apply_label, toggle.revert_label});
}

void add_boost_rows(std::vector<RecordedTweak>& catalogue) {
    for (const TweakPair& pair : TWEAK_PAIRS) {
        const TweakModule* apply = find_module(pair.apply_title);
        const TweakModule* revert = find_module(pair.revert_title);
        if (!apply || !revert) continue;  // a row the page cannot show either
        add_toggle(catalogue, boost_pair_toggle(pair, *apply, *revert), pair.row_title);
    }
    const RecordedToggle background = background_apps_toggle();
    add_toggle(catalogue, background, background.apply_label);
}

void add_network_toggles(std::vector<RecordedTweak>& catalogue) {
    for (const network::NetworkToggle& toggle : network::NETWORK_TOGGLES) {
        add(catalogue, net_record_key(toggle.key), toggle.title,
            {.is_applied = toggle.is_enabled,
             .apply = [&toggle] { return toggle.set_enabled(true); },
             .revert = [&toggle] { return toggle.set_enabled(false); },
             .slow = toggle.slow,
             .touches = toggle.touches});
    }
}

void add_firmware(std::vector<RecordedTweak>& catalogue) {
    for (const auto& group : firmware::BIOS_RECOMMENDATIONS) {
        for (const auto& row : group.rows) {
            if (row.action == firmware::BiosRowAction::nx_dep) {
                add(catalogue, std::string(NX_DEP_RECORD_KEY), row.name, firmware::nx_dep_toggle());
            }
        }
    }
}

void add_graphics(std::vector<RecordedTweak>& catalogue) {
    for (const char* vendor : {"NVIDIA", "AMD"}) {
        add(catalogue, gpu_power_mode_record_key(vendor),
            std::string(graphics::POWER_MODE_LABEL) + " (" + vendor + ")", graphics::gpu_power_mode_tweak(vendor),
            Labels{graphics::POWER_MODE_LABEL, graphics::POWER_MODE_LABEL});
    }
    for (const graphics::DrsSetting& setting : graphics::NVIDIA_DRS_SETTINGS) {
        const auto side = [key = setting.key](const char* action) {
            return [key, action] {
                const graphics::NvapiCallResult call = graphics::run_nvapi_setting(key, action);
                return Result{call.ok, call.message};
            };
        };
        add(catalogue, gpu_setting_record_key(setting.key), setting.label,
            {.apply = side("apply"), .revert = side("revert"), .touches = graphics::nvidia_setting_footprint(setting)});
    }
}

std::vector<RecordedTweak> build_catalogue() {
    std::vector<RecordedTweak> catalogue;
    add_general_tweaks(catalogue);
    add_boost_rows(catalogue);
    add_network_toggles(catalogue);
    add_firmware(catalogue);
    add_graphics(catalogue);
    return catalogue;
}

}  // namespace

const std::vector<RecordedTweak>& recorded_tweaks() {
    static const std::vector<RecordedTweak> catalogue = build_catalogue();
    return catalogue;
}

const RecordedTweak* find_recorded_tweak(std::string_view record_key) {
    const auto& catalogue = recorded_tweaks();
    const auto found = std::find_if(catalogue.begin(), catalogue.end(),
                                    [&](const RecordedTweak& tweak) { return tweak.record_key == record_key; });
    return found == catalogue.end() ? nullptr : &*found;
}

TweakState recorded_tweak_state(const RecordedTweak& tweak) {
    return checked_state(tweak.engine.is_applied, tweak.record_key);
}

bool recorded_tweak_active(const RecordedTweak& tweak) {
    return safe_call_bool(tweak.engine.is_applied, tweak.record_key);
}

}  // namespace quarvel::tweaks
