// The change journal on the simulated PC: a revert gives back what the user had
// before we applied (their own number, a value that did not exist, a service's
// start type, the active plan, the boot policy, what a tool or a driver holds),
// applying twice never keeps our own value, and an entry that cannot be used
// reverts as before and says so.

#include "tweaks/change_journal.h"

#include <functional>

#include "firmware/firmware_actions.h"
#include "graphics/gpu_info.h"
#include "graphics/gpu_power_mode.h"
#include "network/network_toggles.h"
#include "platform/sim/sim_firmware.h"
#include "sim_machine.h"
#include "store/app_settings.h"
#include "store/json_file.h"
#include "tweaks/general_tweaks.h"
#include "tweaks/record_keys.h"
#include "tweaks/recorded_actions.h"
#include "tweaks/revert_all.h"
#include "tweaks/tweak_engine.h"

namespace quarvel::tweaks {
namespace {

using testing::SimMachine;

constexpr const char* PREFETCH = R"(SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management\PrefetchParameters)";
constexpr const char* SERIALIZE = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Serialize)";
constexpr const char* LOCATION =
    R"(SOFTWARE\Microsoft\Windows\CurrentVersion\CapabilityAccessManager\ConsentStore\location)";
constexpr const char* HIGH_PERFORMANCE = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
// The simulated PC's NVIDIA card; 0000 is its integrated GPU.
const std::string NVIDIA_ADAPTER = std::string(graphics::DISPLAY_ADAPTER_CLASS_KEY) + "\\0001";

// Activity-log entries, as the pages' log gets them.
struct Log {
    std::vector<std::pair<std::string, bool>> entries;
    LogAction callback() {
        return [this](const std::string& message, bool ok) { entries.emplace_back(message, ok); };
    }
};

const GeneralTweak& tweak(std::string_view key) { return *find_general_tweak(key); }

std::optional<RegValue> value(SimPc& pc, Hive hive, const std::string& path, const std::string& name) {
    auto entry = pc.value(hive, path, name);
    if (!entry) return std::nullopt;
    return entry->value;
}

std::string service_start(const std::string& name) { return service_start_word(name).value_or("?"); }

// One change, what the user had set before it, and how to read it back.
struct UserState {
    const char* name;
    RecordedToggle toggle;
    std::function<void(SimPc&)> set_by_user;
    std::function<std::string(SimPc&)> read;
    std::string users;  // what `read` gives after set_by_user
};

RecordedToggle network_toggle(std::string_view key) {
    const network::NetworkToggle& toggle = *network::find_network_toggle(key);
    return {.record_key = net_record_key(toggle.key),
            .apply = [&toggle] { return toggle.set_enabled(true); },
            .apply_label = toggle.title,
            .revert = [&toggle] { return toggle.set_enabled(false); },
            .revert_label = toggle.title,
            .touches = toggle.touches};
}

RecordedToggle dep_toggle() {
    const TweakEngine engine = firmware::nx_dep_toggle();
    return {NX_DEP_RECORD_KEY.data(), engine.apply, "DEP", engine.revert, "DEP", engine.touches};
}

RecordedToggle engine_toggle(std::string record_key, const TweakEngine& engine) {
    return {std::move(record_key), engine.apply, "change", engine.revert, "change", engine.touches};
}

RecordedToggle power_mode_toggle() {
    return engine_toggle(gpu_power_mode_record_key("NVIDIA"), graphics::gpu_power_mode_tweak("NVIDIA"));
}

// The simulated machine's own state of a part, as its tools keep it.
std::string machine_state(SimPc& pc, const std::function<std::string(const nlohmann::ordered_json&)>& part) {
    std::lock_guard guard(pc.lock());
    return part(pc.state());
}

std::string tcp_settings(SimPc& pc) {
    return machine_state(pc, [](const auto& state) { return state["network"]["tcp"].dump(); });
}

std::string dns_servers(SimPc& pc) {
    return machine_state(pc, [](const auto& state) {
        std::string all;
        for (const auto& adapter : state["network"]["adapters"]) all += adapter["name"].dump() + adapter["dns"].dump();
        return all;
    });
}

std::string adapter_settings(SimPc& pc) {
    return machine_state(pc, [](const auto& state) {
        std::string all;
        for (const auto& adapter : state["network"]["adapters"]) {
            all += adapter["name"].dump() + adapter["lso"].dump() + adapter["checksum_offload"].dump() +
                   adapter["power_management"].dump();
        }
        return all;
    });
}

std::string shown(const std::optional<RegValue>& read) {
    if (!read) return "absent";
    if (const auto* number = std::get_if<std::uint64_t>(&*read)) return std::to_string(*number);
    if (const auto* text = std::get_if<std::string>(&*read)) return "\"" + *text + "\"";
    return "other";
}

std::vector<UserState> user_states() {
    return {
        {"a number of the user's own", tweak_toggle(tweak("disable_prefetch")),
         [](SimPc& pc) { pc.set_value(Hive::HKLM, PREFETCH, "EnablePrefetcher", RegType::Dword, std::uint64_t{2}); },
         [](SimPc& pc) { return shown(value(pc, Hive::HKLM, PREFETCH, "EnablePrefetcher")); }, "2"},
        {"a value that did not exist", tweak_toggle(tweak("disable_startup_delay")),
         [](SimPc& pc) { pc.remove_key(Hive::HKCU, SERIALIZE); },
         [](SimPc& pc) { return shown(value(pc, Hive::HKCU, SERIALIZE, "StartupDelayInMSec")); }, "absent"},
        {"a text of another type", tweak_toggle(tweak("disable_location_tracking")),
         [](SimPc& pc) { pc.set_value(Hive::HKCU, LOCATION, "Value", RegType::ExpandSz, std::string("Prompt")); },
         [](SimPc& pc) {
             const auto entry = pc.value(Hive::HKCU, LOCATION, "Value");
             return entry && entry->type == RegType::ExpandSz ? shown(entry->value) : std::string("not EXPAND_SZ");
         },
         "\"Prompt\""},
        {"a service starting automatically, delayed", tweak_toggle(tweak("disable_search_indexing")), [](SimPc&) {},
         [](SimPc&) { return service_start("WSearch"); }, "delayed-auto"},
        {"the user's own power plan", tweak_toggle(tweak("custom_powerplan")),
         [](SimPc&) { platform::run_cmd({"powercfg", "/setactive", HIGH_PERFORMANCE}); },
         [](SimPc& pc) { return platform::sim::active_power_scheme(pc); }, HIGH_PERFORMANCE},
        {"the user's own boot policy", dep_toggle(),
         [](SimPc&) { platform::run_cmd({"bcdedit", "/set", "{current}", "nx", "OptOut"}); },
         [](SimPc& pc) { return platform::sim::boot_nx_policy(pc); }, "OptOut"},
        {"a value in every interface key", network_toggle("nagle"),
         [](SimPc& pc) {
             for (const auto& key : network::iter_tcpip_interface_keys().paths) {
                 pc.set_value(Hive::HKLM, key, "TCPNoDelay", RegType::Dword, std::uint64_t{7});
             }
         },
         [](SimPc& pc) {
             std::string all;
             for (const auto& key : network::iter_tcpip_interface_keys().paths) {
                 all += shown(value(pc, Hive::HKLM, key, "TcpAckFrequency")) + "/" +
                        shown(value(pc, Hive::HKLM, key, "TCPNoDelay")) + " ";
             }
             return all;
         },
         ""},
        {"the driver's own power values on the card's adapter key", power_mode_toggle(),
         [](SimPc& pc) {
             pc.set_value(Hive::HKLM, NVIDIA_ADAPTER, "PowerMizerEnable", RegType::Dword, std::uint64_t{1});
         },
         [](SimPc& pc) {
             return shown(value(pc, Hive::HKLM, NVIDIA_ADAPTER, "PowerMizerEnable")) + "/" +
                    shown(value(pc, Hive::HKLM, NVIDIA_ADAPTER, "PerfLevelSrc"));
         },
         "1/absent"},
        {"a shell extension the user had in the classic menu's key",
         engine_toggle(tweak_record_key("classic_context_menu"), general_tweak_classic_context_menu()),
         [](SimPc& pc) {
             pc.set_value(Hive::HKCU, CLASSIC_MENU_CLSID_PATH, "", RegType::ExpandSz, std::string("%ProgramFiles%\\x.dll"));
         },
         [](SimPc& pc) {
             const auto entry = pc.value(Hive::HKCU, CLASSIC_MENU_CLSID_PATH, "");
             return entry && entry->type == RegType::ExpandSz ? shown(entry->value) : std::string("not EXPAND_SZ");
         },
         "\"%ProgramFiles%\\x.dll\""},
        {"the user's own TCP settings", network_toggle("tcp"),
         [](SimPc&) {
             platform::run_cmd({"netsh", "int", "tcp", "set", "global", "autotuninglevel=restricted"});
             platform::run_cmd({"netsh", "int", "tcp", "set", "supplemental", "template=internet",
                                "congestionprovider=newreno"});
         },
         tcp_settings, R"({"autotuning":"restricted","provider":"newreno"})"},
        {"the user's own DNS servers", network_toggle("dns_cloudflare"),
         [](SimPc&) {
             platform::run_cmd({"netsh", "interface", "ipv4", "set", "dnsservers", "Ethernet", "static", "8.8.8.8",
                                "primary", "validate=no"});
             platform::run_cmd({"netsh", "interface", "ipv4", "add", "dnsservers", "Ethernet", "8.8.4.4", "index=2",
                                "validate=no"});
         },
         dns_servers, R"("Ethernet"["8.8.8.8","8.8.4.4"]"Wi-Fi"[])"},
        {"an adapter setting the user had switched off", network_toggle("adapters"),
         [](SimPc& pc) {
             std::lock_guard guard(pc.lock());
             for (auto& adapter : pc.state()["network"]["adapters"]) {
                 if (adapter["name"] == "Ethernet") adapter["lso"] = false;
             }
             pc.changed();
         },
         adapter_settings, R"("Ethernet"falsetruetrue"Wi-Fi"truetruetrue)"},
        {"the priority the user gave a background app", background_apps_toggle(),
         [](SimPc& pc) {
             std::lock_guard guard(pc.lock());
             for (auto& process : pc.state()["processes"]) {
                 if (process["name"] == "Discord") process["priority"] = "BelowNormal";
             }
             pc.changed();
         },
         [](SimPc& pc) {
             return platform::sim::process_priority(pc, "Discord") + "/" + platform::sim::process_priority(pc, "Spotify");
         },
         "BelowNormal/Normal"},
    };
}

using ChangeJournal = SimMachine;

TEST_F(ChangeJournal, RevertGivesBackWhatTheUserHadEvenAfterApplyingTwice) {
    for (UserState& state : user_states()) {
        SCOPED_TRACE(state.name);
        state.set_by_user(*pc);
        const std::string users = state.read(*pc);
        if (!state.users.empty()) {
            EXPECT_EQ(users, state.users);
        }
        ASSERT_TRUE(run_toggle(state.toggle, TweakAction::apply, {}).ok);
        EXPECT_NE(state.read(*pc), users) << "the apply changed it";
        ASSERT_TRUE(run_toggle(state.toggle, TweakAction::apply, {}).ok);
        EXPECT_TRUE(has_journal_entry(state.toggle.record_key));

        Log log;
        const Result reverted = run_toggle(state.toggle, TweakAction::revert, log.callback());
        EXPECT_TRUE(reverted.ok) << reverted.message;
        EXPECT_EQ(state.read(*pc), users);
        EXPECT_FALSE(has_journal_entry(state.toggle.record_key));
        EXPECT_FALSE(store::is_marked_applied(state.toggle.record_key));

        // Without an entry the change reverts to its Windows default, as always.
        ASSERT_TRUE(run_toggle(state.toggle, TweakAction::apply, {}).ok);
        drop_journal_entry(state.toggle.record_key);
        ASSERT_TRUE(run_toggle(state.toggle, TweakAction::revert, {}).ok);
    }
}

TEST_F(ChangeJournal, RevertAllGoesThroughTheJournalToo) {
    pc->set_value(Hive::HKLM, PREFETCH, "EnablePrefetcher", RegType::Dword, std::uint64_t{2});
    pc->remove_key(Hive::HKCU, SERIALIZE);
    ASSERT_TRUE(run_tweak_action(tweak("disable_prefetch"), TweakAction::apply, {}).ok);
    ASSERT_TRUE(run_tweak_action(tweak("disable_startup_delay"), TweakAction::apply, {}).ok);

    const auto entries = revert_all_quarvel_changes();
    EXPECT_EQ(value(*pc, Hive::HKLM, PREFETCH, "EnablePrefetcher"), RegValue(std::uint64_t{2}));
    EXPECT_FALSE(pc->value(Hive::HKCU, SERIALIZE, "StartupDelayInMSec"));
    // An absent value is what the tweak's own revert leaves: it reverts in its own words.
    for (const auto& [key, message] : {std::pair{"tweak:disable_prefetch", "Restored the settings you had before."},
                                       std::pair{"tweak:disable_startup_delay", "Reverted."}}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(has_journal_entry(key));
        const auto entry = std::find_if(entries.begin(), entries.end(), [&wanted = key](const auto& e) { return e.key == wanted; });
        ASSERT_NE(entry, entries.end());
        EXPECT_TRUE(entry->ok);
        EXPECT_EQ(entry->message, message);
    }
}

TEST_F(ChangeJournal, WhatTheOwnRevertLeavesRevertsWithItsOwnWords) {
    // The machine holds Windows' default (1) before the apply.
    const GeneralTweak& cortana = tweak("disable_cortana");
    ASSERT_TRUE(run_tweak_action(cortana, TweakAction::apply, {}).ok);
    EXPECT_EQ(run_tweak_action(cortana, TweakAction::revert, {}), (Result{true, "Reverted."}));
    EXPECT_FALSE(has_journal_entry("tweak:disable_cortana"));
}

TEST_F(ChangeJournal, AnEntryWhoseKeyIsGoneRevertsAsBeforeAndSaysSo) {
    pc->set_value(Hive::HKLM, PREFETCH, "EnablePrefetcher", RegType::Dword, std::uint64_t{2});
    ASSERT_TRUE(run_tweak_action(tweak("disable_prefetch"), TweakAction::apply, {}).ok);
    pc->remove_key(Hive::HKLM, PREFETCH);

    Log log;
    EXPECT_EQ(run_tweak_action(tweak("disable_prefetch"), TweakAction::revert, log.callback()),
              (Result{true, "Reverted."}));
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_NE(log.entries[0].first.find(std::string("HKLM\\") + PREFETCH + " no longer exists"), std::string::npos)
        << log.entries[0].first;
    EXPECT_EQ(value(*pc, Hive::HKLM, PREFETCH, "EnablePrefetcher"), RegValue(std::uint64_t{3})) << "the Windows default";
    EXPECT_FALSE(has_journal_entry("tweak:disable_prefetch"));
}

TEST_F(ChangeJournal, APlanTheUserHadThatIsGoneRevertsToBalancedAndSaysSo) {
    platform::run_cmd({"powercfg", "/setactive", HIGH_PERFORMANCE});
    ASSERT_TRUE(run_tweak_action(tweak("custom_powerplan"), TweakAction::apply, {}).ok);
    const std::string gone = "The power scheme does not exist.";
    pc->answer({"powercfg", "/setactive", HIGH_PERFORMANCE}, {.exit_code = 1, .out = gone});

    Log log;
    EXPECT_EQ(run_tweak_action(tweak("custom_powerplan"), TweakAction::revert, log.callback()),
              (Result{true, "Switched back to the Balanced power plan."}));
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_NE(log.entries[0].first.find(gone), std::string::npos) << log.entries[0].first;
    EXPECT_EQ(platform::sim::active_power_scheme(*pc), POWERCFG_BALANCED_GUID);
    EXPECT_FALSE(has_journal_entry("tweak:custom_powerplan"));
}

TEST_F(ChangeJournal, AnEntryNamingWhatTheChangeNeverWritesIsNotUsed) {
    // The journal's folder is the user's; the elevated worker must not write what a
    // program planted there.
    ASSERT_TRUE(run_tweak_action(tweak("disable_prefetch"), TweakAction::apply, {}).ok);
    const auto planted = [](const std::string& entry) {
        ASSERT_TRUE(store::write_json_file_atomic(store::config_dir() / "journal.json",
                                                  store::Json::parse(R"({"tweak:disable_prefetch": )" + entry + "}")));
    };
    const std::string elsewhere = store::Json(R"(SOFTWARE\Planted)").dump();
    for (const std::string& entry : std::vector<std::string>{
             R"({"values": [{"hive": "HKLM", "path": )" + elsewhere + R"(, "name": "EnablePrefetcher", "type": "DWORD", "data": 9}]})",
          std::string(R"({"services": [{"name": "WSearch", "start": "auto"}]})"),
          std::string(R"({"values": "not a list"})")}) {
        SCOPED_TRACE(entry);
        planted(entry);
        Log log;
        EXPECT_EQ(run_tweak_action(tweak("disable_prefetch"), TweakAction::revert, log.callback()),
                  (Result{true, "Reverted."}));
        ASSERT_EQ(log.entries.size(), 2u);
        EXPECT_NE(log.entries[0].first.find("damaged"), std::string::npos) << log.entries[0].first;
        EXPECT_FALSE(pc->key_exists(Hive::HKLM, R"(SOFTWARE\Planted)"));
        EXPECT_EQ(service_start("WSearch"), "delayed-auto");
        EXPECT_FALSE(has_journal_entry("tweak:disable_prefetch"));
    }
}

TEST_F(ChangeJournal, NothingIsKeptWhatCannotBeReadOrWasNeverWritten) {
    // A refused key: no entry, and the change is not stopped by it.
    pc->refuse_access(Hive::HKLM, PREFETCH);
    EXPECT_FALSE(run_tweak_action(tweak("disable_prefetch"), TweakAction::apply, {}).ok);
    EXPECT_FALSE(has_journal_entry("tweak:disable_prefetch"));

    // An apply that failed before writing anything keeps nothing either, so the next
    // apply keeps what the user has then.
    pc->set_elevated(false);
    pc->set_value(Hive::HKLM, R"(SOFTWARE\Policies\Microsoft\Windows\DataCollection)", "AllowTelemetry",
                  RegType::Dword, std::uint64_t{0});
    EXPECT_FALSE(run_tweak_action(tweak("set_telemetry_basic"), TweakAction::apply, {}).ok);
    EXPECT_FALSE(has_journal_entry("tweak:set_telemetry_basic"));

    // A tool whose state cannot be read: the change still runs, with no entry.
    pc->set_elevated(true);
    answer_when("powershell", "AllowComputerToTurnOffDevice", {.exit_code = 1, .err = "Get-NetAdapter : Invalid class"});
    ASSERT_TRUE(run_toggle(network_toggle("adapters"), TweakAction::apply, {}).ok);
    EXPECT_FALSE(has_journal_entry("net:adapters"));

    // A card the change does not find: the apply fails and keeps nothing.
    pc->set_value(Hive::HKLM, NVIDIA_ADAPTER, "DriverDesc", RegType::Sz, std::string("Another card"));
    EXPECT_FALSE(run_toggle(power_mode_toggle(), TweakAction::apply, {}).ok);
    EXPECT_FALSE(has_journal_entry(gpu_power_mode_record_key("NVIDIA")));
}

TEST_F(ChangeJournal, WhatTheOwnRevertLeavesOnAToolOrAMenuKeyRevertsWithItsOwnWords) {
    // The machine holds Windows' defaults: CUBIC and normal auto-tuning, DNS from
    // DHCP, no classic menu key.
    const std::pair<RecordedToggle, Result> cases[] = {
        {network_toggle("tcp"), {true, "Restored default TCP settings."}},
        {network_toggle("adapters"), {true, "Restored default adapter settings on 3 adapter setting(s)."}},
        {network_toggle("dns_cloudflare"), {true, "Reset DNS to automatic (DHCP)."}},
        {engine_toggle(tweak_record_key("classic_context_menu"), general_tweak_classic_context_menu()),
         {true, "Restored the Windows 11 right-click menu."}},
    };
    for (const auto& [toggle, own_words] : cases) {
        SCOPED_TRACE(toggle.record_key);
        ASSERT_TRUE(run_toggle(toggle, TweakAction::apply, {}).ok);
        EXPECT_TRUE(has_journal_entry(toggle.record_key));
        EXPECT_EQ(run_toggle(toggle, TweakAction::revert, {}), own_words);
        EXPECT_FALSE(has_journal_entry(toggle.record_key));
    }
    EXPECT_FALSE(pc->key_exists(Hive::HKCU, CLASSIC_MENU_CLSID_PATH));
}

TEST_F(ChangeJournal, AnAdapterKeyTheChangeNoLongerFindsIsNotWrittenBack) {
    pc->set_value(Hive::HKLM, NVIDIA_ADAPTER, "PowerMizerEnable", RegType::Dword, std::uint64_t{1});
    ASSERT_TRUE(run_toggle(power_mode_toggle(), TweakAction::apply, {}).ok);
    // The card moved to another adapter key (a new card, a driver reinstall).
    const std::string moved = std::string(graphics::DISPLAY_ADAPTER_CLASS_KEY) + "\\0002";
    pc->set_value(Hive::HKLM, moved, "DriverDesc", RegType::Sz, pc->value(Hive::HKLM, NVIDIA_ADAPTER, "DriverDesc")->value);
    pc->set_value(Hive::HKLM, NVIDIA_ADAPTER, "DriverDesc", RegType::Sz, std::string("Removed card"));

    Log log;
    const Result reverted = run_toggle(power_mode_toggle(), TweakAction::revert, log.callback());
    EXPECT_TRUE(reverted.ok) << reverted.message;
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_NE(log.entries[0].first.find("is no longer the key the change writes"), std::string::npos)
        << log.entries[0].first;
    EXPECT_EQ(value(*pc, Hive::HKLM, NVIDIA_ADAPTER, "PowerMizerEnable"), RegValue(std::uint64_t{0}))
        << "the old key is left alone";
    EXPECT_FALSE(pc->value(Hive::HKLM, moved, "PowerMizerEnable")) << "the card's key now gets the own revert";
    EXPECT_FALSE(has_journal_entry(gpu_power_mode_record_key("NVIDIA")));
}

TEST_F(ChangeJournal, AToolStateNamingWhatTheChangeNeverTouchesIsNotUsed) {
    // The DNS entry names an adapter that is not connected and holds a command
    // where an address belongs: nothing of it reaches netsh.
    ASSERT_TRUE(run_toggle(network_toggle("dns_cloudflare"), TweakAction::apply, {}).ok);
    for (const std::string& state : {std::string(R"({"Wi-Fi": ["9.9.9.9"]})"),
                                     std::string(R"({"Ethernet": ["1.2.3.4 & calc"]})")}) {
        SCOPED_TRACE(state);
        ASSERT_TRUE(store::write_json_file_atomic(store::config_dir() / "journal.json",
                                                  store::Json{{"net:dns_cloudflare", {{"tool_state", state}}}}));
        const std::size_t commands = pc->command_log().size();
        Log log;
        EXPECT_TRUE(run_toggle(network_toggle("dns_cloudflare"), TweakAction::revert, log.callback()).ok);
        EXPECT_EQ(dns_servers(*pc), R"("Ethernet"[]"Wi-Fi"[])");
        const auto ran = pc->command_log();
        for (std::size_t i = commands; i < ran.size(); ++i) {
            for (const auto& arg : ran[i]) {
                EXPECT_EQ(arg.find("9.9.9.9"), std::string::npos);
                EXPECT_EQ(arg.find("calc"), std::string::npos);
            }
        }
        ASSERT_TRUE(run_toggle(network_toggle("dns_cloudflare"), TweakAction::apply, {}).ok);
    }
}

TEST_F(ChangeJournal, TheFileKeepsOneEntryPerKeyInTheStoredForm) {
    pc->set_value(Hive::HKLM, PREFETCH, "EnablePrefetcher", RegType::Dword, std::uint64_t{2});
    ASSERT_TRUE(run_tweak_action(tweak("disable_prefetch"), TweakAction::apply, {}).ok);
    const auto journal = store::read_json_file(store::config_dir() / "journal.json");
    ASSERT_TRUE(journal && journal->is_object());
    EXPECT_EQ(*journal, store::Json::parse(R"({"tweak:disable_prefetch": {"values": [{"hive": "HKLM", "path": )" +
                                           store::Json(PREFETCH).dump() +
                                           R"(, "name": "EnablePrefetcher", "key_existed": true, "type": "DWORD", "data": 2}]}})"));
}

}  // namespace
}  // namespace quarvel::tweaks
