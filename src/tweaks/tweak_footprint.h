#pragma once

// What a reversible change touches, as plain data: the registry values it writes,
// the services whose start type it sets and the command lines it runs. Every
// factory fills it from the same arguments its engine runs on, so what is described
// is what runs. The change journal reads it to keep what was there before; the
// command line's what-if listing and each card's "What changes" show it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/result.h"
#include "platform/system.h"

namespace quarvel::tweaks {

using platform::Hive;

// A registry value as a tweak writes it: a number is written as REG_DWORD, a text as
// REG_SZ, and it only ever matches a value of the same type.
using TweakValue = std::variant<std::uint32_t, std::string>;

struct TweakFootprint {
    // Where a value sits: in `path` itself; in every sub key of `path` (one per
    // network interface); or in the one sub key of `path` that the change looks up
    // each time it runs (the graphics card's adapter key).
    enum class Scope { key, every_sub_key, found_sub_key };

    struct Value {
        Hive hive = Hive::HKCU;
        std::string path;
        std::string name;  // empty: the key's default value
        TweakValue applied;
        // What revert writes; nothing: revert deletes the value.
        std::optional<TweakValue> reverted;
        Scope scope = Scope::key;
        // Apply creates the key and revert deletes it, everything in it included:
        // the key's presence is the setting.
        bool key_is_the_setting = false;

        friend bool operator==(const Value&, const Value&) = default;
    };

    // A start type is the word `sc config <name> start=` takes ("disabled", "demand").
    struct Service {
        std::string name;
        std::string applied_start;
        std::string reverted_start;

        friend bool operator==(const Service&, const Service&) = default;
    };

    std::vector<Value> registry;
    std::vector<Service> services;
    // The command lines apply and revert run, in their order; a part in angle
    // brackets ("<new plan>", "<adapter>") stands for what is found when it runs.
    std::vector<platform::Args> apply_commands;
    std::vector<platform::Args> revert_commands;

    // For values of Scope::found_sub_key: the full path of the one sub key, found as
    // the change finds it when it runs; nothing when there is none now. Unset where
    // it cannot be found ahead of the change.
    std::shared_ptr<const std::function<std::optional<std::string>()>> find_sub_key{};

    // For a change made through a tool (a power plan, a boot option): reads the
    // state the change's check reads, as a text the journal keeps, and puts such a
    // state back. Not described anywhere; unset where the state cannot be read back.
    struct ToolState {
        std::function<std::optional<std::string>()> read;
        std::function<platform::Result(const std::string& state)> restore;
        // The command lines `restore` runs for a kept state, as the what-if listing
        // shows them; nothing for a state `restore` refuses.
        std::function<std::optional<std::vector<platform::Args>>(const std::string& state)> restore_commands;
        // The state the change's own revert leaves, as `read` gives it.
        std::string reverted;
    };
    std::shared_ptr<const ToolState> tool_state{};

    bool empty() const {
        return registry.empty() && services.empty() && apply_commands.empty() && revert_commands.empty();
    }
    friend bool operator==(const TweakFootprint&, const TweakFootprint&) = default;
};

}  // namespace quarvel::tweaks
