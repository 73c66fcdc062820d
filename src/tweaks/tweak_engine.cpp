#include "tweaks/tweak_engine.h"

#include "platform/platform.h"
#include "tweaks/tool_output.h"
#include "tweaks/windows_only.h"

namespace quarvel::tweaks {

namespace {

using platform::RegValue;

constexpr const char* FAILED_TO_APPLY = "Failed to apply.";
constexpr const char* FAILED_TO_REVERT = "Failed to revert.";

RegValue stored(const TweakValue& value) {
    return std::visit([](const auto& v) -> RegValue { return v; }, value);
}

const char* type_word(const TweakValue& value) {
    return std::holds_alternative<std::uint32_t>(value) ? "DWORD" : "SZ";
}

bool holds(const RegistryEntry& entry, const TweakValue& expected) {
    auto value = platform::reg_read(entry.hive, entry.path, entry.name);
    return std::visit([&](const auto& v) { return platform::reg_equals(value, v); }, expected);
}

Result write(const RegistryEntry& entry, const TweakValue& value) {
    return platform::reg_write(entry.hive, entry.path, entry.name, stored(value), type_word(value));
}

// Puts every entry in its applied (or reverted) state in list order. Entries already
// done stay done when a later one fails: the check then reads the tweak as not applied.
Result set_all(const std::vector<RegistryEntry>& entries, bool applied, const std::string& success) {
    for (const RegistryEntry& entry : entries) {
        Result step;
        if (applied) {
            step = write(entry, entry.on);
        } else if (entry.off) {
            step = write(entry, *entry.off);
        } else {
            step = platform::reg_delete(entry.hive, entry.path, entry.name);
        }
        if (!step.ok) return {false, message_or(step, applied ? FAILED_TO_APPLY : FAILED_TO_REVERT)};
    }
    return {true, success};
}

TweakFootprint footprint_of(const std::vector<RegistryEntry>& entries) {
    TweakFootprint touches;
    for (const RegistryEntry& entry : entries) {
        touches.registry.push_back({entry.hive, entry.path, entry.name, entry.on, entry.off});
    }
    return touches;
}

}  // namespace

TweakEngine make_reg_multi_toggle(std::vector<RegistryEntry> entries) {
    return windows_only({
        .is_applied =
            [entries] {
                for (const RegistryEntry& entry : entries) {
                    if (!holds(entry, entry.on)) return false;
                }
                return true;
            },
        .apply = [entries] { return set_all(entries, true, "Applied."); },
        .revert = [entries] { return set_all(entries, false, "Reverted."); },
        .touches = footprint_of(entries),
    });
}

TweakEngine make_reg_toggle(RegistryEntry entry) { return make_reg_multi_toggle({std::move(entry)}); }

TweakEngine general_tweak_mouse_acceleration() {
    const std::string path = "Control Panel\\Mouse";
    const std::vector<RegistryEntry> entries{
        {Hive::HKCU, path, "MouseSpeed", "0", "1"},
        {Hive::HKCU, path, "MouseThreshold1", "0", "6"},
        {Hive::HKCU, path, "MouseThreshold2", "0", "10"},
    };
    return windows_only({
        // The speed alone decides: the thresholds do nothing while it is 0.
        .is_applied = [speed = entries.front()] { return holds(speed, speed.on); },
        .apply =
            [entries] {
                return set_all(entries, true, "Mouse acceleration disabled \xE2\x80\x94 sign out or restart to fully apply.");
            },
        .revert = [entries] { return set_all(entries, false, "Restored default mouse acceleration."); },
        .touches = footprint_of(entries),
    });
}

TweakEngine make_accessibility_toggle(std::string sub_key, std::string off_flags, std::string on_flags,
                                      std::string label) {
    const std::vector<RegistryEntry> flags{
        {Hive::HKCU, "Control Panel\\Accessibility\\" + sub_key, "Flags", std::move(off_flags), std::move(on_flags)}};
    return windows_only({
        .is_applied = [flags] { return holds(flags.front(), flags.front().on); },
        .apply = [flags, label] { return set_all(flags, true, label + " disabled."); },
        .revert = [flags, label] { return set_all(flags, false, label + " restored to default."); },
        .touches = footprint_of(flags),
    });
}

TweakEngine general_tweak_classic_context_menu() {
    return windows_only({
        .is_applied = [] { return platform::reg_key_exists(Hive::HKCU, CLASSIC_MENU_CLSID_PATH); },
        .apply =
            [] {
                // An empty default value of InprocServer32 makes Explorer fall back to
                // the old menu; writing it creates the key and its parents.
                Result set = platform::reg_set_default(Hive::HKCU, CLASSIC_MENU_CLSID_PATH, "");
                if (!set.ok) return Result{false, message_or(set, FAILED_TO_APPLY)};
                return Result{true,
                              "Classic menu enabled \xE2\x80\x94 restart Explorer or sign out for it to appear "
                              "everywhere."};
            },
        .revert =
            [] {
                // Only InprocServer32 goes; a key that was never made is already reverted.
                Result removed = platform::reg_delete_key(Hive::HKCU, CLASSIC_MENU_CLSID_PATH);
                if (!removed.ok) return Result{false, message_or(removed, FAILED_TO_REVERT)};
                return Result{true, "Restored the Windows 11 right-click menu."};
            },
        .touches = {.registry = {{.hive = Hive::HKCU,
                                  .path = CLASSIC_MENU_CLSID_PATH,
                                  .name = "",
                                  .applied = std::string(),
                                  .reverted = DELETE_ON_REVERT,
                                  .key_is_the_setting = true}}},
    });
}

}  // namespace quarvel::tweaks
