// What each change says it touches is what it touches: on the simulated PC, every
// described value holds its applied value after apply and its reverted value (or
// nothing) after revert, every service its start type, and every described command
// line runs.

#include "tweaks/tweak_footprint.h"

#include <functional>

#include "firmware/firmware_actions.h"
#include "graphics/gpu_power_mode.h"
#include "network/network_toggles.h"
#include "sim_machine.h"
#include "tweaks/general_tweaks.h"
#include "tweaks/recorded_actions.h"

namespace quarvel::tweaks {
namespace {

using testing::SimMachine;
using Scope = TweakFootprint::Scope;

// Changes of several kinds are reduced to one shape, a described footprint plus an apply and a
// revert call, so that a single loop can check them all. For each one the loop applies, compares
// registry values, service start types and logged commands with the description, then reverts and
// compares again. The registry keys found after apply are handed to the check after revert,
// because a deleted value can no longer be used to find its key. The command log is cleared before
// each half, so a command from apply cannot pass for one from revert.
struct Change {
    std::string name;
    TweakFootprint touches;
    std::function<Result()> apply;
    std::function<Result()> revert;
};

std::vector<Change> every_change() {
    std::vector<Change> changes;
    for (const GeneralTweak& tweak : GENERAL_TWEAKS) changes.push_back({tweak.key, tweak.touches, tweak.apply, tweak.revert});
    // The lambdas keep a reference to the toggle, so the loop variable has to be a reference into
    // the list itself. A copy made for the loop would be gone by the time they are called.
    for (const auto& toggle : network::NETWORK_TOGGLES) {
        changes.push_back({"net " + toggle.key, toggle.touches, [&toggle] { return toggle.set_enabled(true); },
                           [&toggle] { return toggle.set_enabled(false); }});
    }
    for (const TweakPair& pair : TWEAK_PAIRS) {
        // Both titles must name existing modules, because find_module returns null for an unknown
        // title and the result is dereferenced at once.
        const RecordedToggle toggle = boost_pair_toggle(pair, *find_module(pair.apply_title), *find_module(pair.revert_title));
        changes.push_back({pair.row_title, toggle.touches, toggle.apply, toggle.revert});
    }
    const RecordedToggle background = background_apps_toggle();
    changes.push_back({"background apps", background.touches, background.apply, background.revert});
    for (const auto& [name, engine] : {std::pair{"DEP boot policy", firmware::nx_dep_toggle()},
                                       std::pair{"GPU power mode", graphics::gpu_power_mode_tweak("NVIDIA")}}) {
        changes.push_back({name, engine.touches, engine.apply, engine.revert});
    }
    return changes;
}

// The keys a value of the footprint sits in on this machine.
std::vector<std::string> keys_of(const TweakFootprint::Value& value) {
    // A fixed path is its own answer. For the other scopes the result depends on which sub keys
    // exist, and for a found key also on which of them hold the value at that moment.
    if (value.scope == Scope::key) return {value.path};
    std::vector<std::string> keys;
    for (const auto& sub_key : platform::reg_sub_keys(value.hive, value.path)) {
        const std::string key = value.path + "\\" + sub_key;
        // The found key is the one the change wrote to: the one that holds a value.
        if (value.scope == Scope::every_sub_key || platform::reg_read(value.hive, key, value.name)) keys.push_back(key);
    }
    return keys;
}

// The described and the stored value are different variant types. Visiting converts the
// alternative that is held, so the two can be compared directly.
RegValue stored(const TweakValue& value) {
    return std::visit([](const auto& v) -> RegValue { return v; }, value);
}

// Checks every value in the keys found after apply; gives those keys.
std::vector<std::vector<std::string>> expect_values(const TweakFootprint& touches, bool applied,
                                                    std::vector<std::vector<std::string>> found = {}) {
    // After apply this makes one empty slot for each described value. After revert the list passed
    // in already has that size and keeps its keys.
    found.resize(touches.registry.size());
    for (std::size_t i = 0; i < touches.registry.size(); ++i) {
        const auto& value = touches.registry[i];
        SCOPED_TRACE(value.path + " " + value.name);
        // Here the existence of the key is the whole setting: present after apply, gone after
        // revert. There is no value to compare, so its slot stays empty.
        if (value.key_is_the_setting) {
            EXPECT_EQ(platform::reg_key_exists(value.hive, value.path), applied);
            continue;
        }
        // Keys are looked up only after apply. After a revert that deletes the value, a search by
        // value would find none.
        if (applied) found[i] = keys_of(value);
        // Without this check an empty list would skip the loop below, and the change would pass
        // with nothing compared.
        EXPECT_FALSE(found[i].empty());
        for (const auto& key : found[i]) {
            const auto read = platform::reg_read(value.hive, key, value.name);
            // A missing expected value means that the registry value must not exist.
            const std::optional<TweakValue>& expected = applied ? value.applied : value.reverted;
            if (expected) {
                EXPECT_EQ(read, stored(*expected)) << key;
            } else {
                EXPECT_FALSE(read) << key;
            }
        }
    }
    return found;
}

// Gives the number Windows stores in a service's Start value: disabled is 4 and demand is 3, while
// all other words count as automatic, 2.
std::uint64_t start_number(const std::string& word) {
    if (word == "disabled") return 4;
    if (word == "demand") return 3;
    return 2;
}

void expect_services(SimPc& pc, const TweakFootprint& touches, bool applied) {
    for (const auto& service : touches.services) {
        // The start type is read from the registry rather than from sc output, so the check does
        // not depend on the parser that the toggles use.
        const auto start = pc.value(Hive::HKLM, R"(SYSTEM\CurrentControlSet\Services\)" + service.name, "Start");
        ASSERT_TRUE(start) << service.name;
        EXPECT_EQ(start->value, RegValue(start_number(applied ? service.applied_start : service.reverted_start)))
            << service.name;
    }
}

// A described part in angle brackets stands for anything.
bool matches(const platform::Args& described, const platform::Args& ran) {
    if (described.size() != ran.size()) return false;
    for (std::size_t i = 0; i < ran.size(); ++i) {
        const bool stand_in = described[i].starts_with('<') && described[i].ends_with('>');
        // An argument agrees if either its program_name form or its raw text is equal, so a
        // program may be described in a different form from the one that ran.
        if (!stand_in && SimPc::program_name(described[i]) != SimPc::program_name(ran[i]) && described[i] != ran[i]) {
            return false;
        }
    }
    return true;
}

// Each described command among those that ran (some changes run theirs side by side).
void expect_ran(const std::vector<platform::Args>& described, std::vector<platform::Args> log) {
    for (const auto& command : described) {
        const auto ran = std::find_if(log.begin(), log.end(), [&](const platform::Args& args) { return matches(command, args); });
        ASSERT_NE(ran, log.end()) << "never ran: " << ::testing::PrintToString(command);
        // A matched command is taken out of the log, so one that is described twice must also have
        // run twice. Commands left over are not an error.
        log.erase(ran);
    }
}

using Footprint = SimMachine;

TEST_F(Footprint, EveryChangeTouchesWhatItDescribes) {
    // The changes run one after another on the same machine, so each one starts from the state the
    // previous revert left.
    for (const Change& change : every_change()) {
        SCOPED_TRACE(change.name);
        EXPECT_FALSE(change.touches.empty());
        pc->clear_command_log();
        ASSERT_TRUE(change.apply().ok);
        // These keys must be kept for the check after revert, which has to look in the same
        // places.
        const auto keys = expect_values(change.touches, true);
        expect_services(*pc, change.touches, true);
        expect_ran(change.touches.apply_commands, pc->command_log());

        pc->clear_command_log();
        ASSERT_TRUE(change.revert().ok);
        expect_values(change.touches, false, keys);
        expect_services(*pc, change.touches, false);
        expect_ran(change.touches.revert_commands, pc->command_log());
    }
}

}  // namespace
}  // namespace quarvel::tweaks
