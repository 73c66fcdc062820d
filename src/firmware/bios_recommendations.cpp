#include "firmware/bios_recommendations.h"

#include "tweaks/tool_output.h"

namespace quarvel::firmware {

namespace {

constexpr const char* ANTI_CHEAT_WARNING = "Disabling this stops Valorant and FACEIT anti-cheat from running.";

std::vector<BiosRecommendationGroup> build_recommendations() {
    const std::string smt(STATE_SMT);
    const std::string virtualization(STATE_VIRTUALIZATION);
    return {
        {"CPU",
         {
             {.name = "SMT / Hyper-Threading",
              .desc = "Simultaneous Multithreading \xE2\x80\x94 keep on for the full thread count.",
              .recommended = "Enabled",
              .bios_key = "SMT Control",
              .state_key = smt},
             {.name = "CPPC Preferred Cores",
              .desc = "Lets Windows schedule work on your fastest cores. Keep on.",
              .recommended = "Enabled",
              .bios_key = "CPPC / CPPC Preferred Cores"},
         }},
        {"Memory",
         {
             {.name = "XMP / EXPO (Memory Profile)",
              .desc = "Runs RAM at its rated speed instead of the JEDEC fallback. The single biggest free gain in "
                      "most BIOS setups.",
              .recommended = "Enabled (XMP / EXPO Profile 1)",
              .bios_key = "Overclock / A-XMP / EXPO",
              .state_key = std::string(STATE_XMP)},
         }},
        {"Power",
         {
             {.name = "Global C-States",
              .desc = "Lets idle cores sleep. Turning them off can shave a little latency but raises idle power draw "
                      "and heat.",
              .recommended = "Enabled (Auto)",
              .bios_key = "Global C-state Control"},
             {.name = "PSS Support (Cool'n'Quiet)",
              .desc = "Frequency scaling. Leave on unless you're chasing benchmark consistency on a desktop with "
                      "good cooling.",
              .recommended = "Enabled (Auto)",
              .bios_key = "PSS Support"},
         }},
        {"Virtualization",
         {
             {.name = "IOMMU / VT-d",
              .desc = "I/O virtualisation. Required by several kernel-level anti-cheats.",
              .recommended = "Enabled",
              .bios_key = "IOMMU / VT-d",
              .state_key = virtualization,
              .warning = ANTI_CHEAT_WARNING},
             {.name = "SVM Mode / VT-x",
              .desc = "CPU virtualisation. Needed for VMs, WSL, and some anti-cheats.",
              .recommended = "Enabled",
              .bios_key = "SVM Mode / Intel VT-x",
              .state_key = virtualization,
              .warning = ANTI_CHEAT_WARNING},
         }},
        {"Security",
         {
             {.name = "NX / Execute Disable Bit",
              .desc = "Blocks code execution in memory meant only for data \xE2\x80\x94 a core exploit mitigation "
                      "Windows relies on. Apply here enforces DEP for every process (bcdedit nx AlwaysOn); Revert "
                      "restores the Windows default.",
              .recommended = "Enabled",
              .bios_key = "NX Mode / Execute Disable Bit",
              .state_key = std::string(STATE_NX),
              .warning = "Leave this on. Turning it off weakens exploit protection and breaks Valorant and FACEIT.",
              .action = BiosRowAction::nx_dep},
         }},
    };
}

}  // namespace

const std::vector<BiosRecommendationGroup> BIOS_RECOMMENDATIONS = build_recommendations();

RecommendationReading evaluate_recommendation(const BiosRecommendation& row, const BiosStates& states) {
    if (row.state_key.empty()) return {};
    const auto state = states.find(row.state_key);
    if (state == states.end()) return {};
    const std::string first_word = tweaks::ascii_lower(row.recommended.substr(0, row.recommended.find(' ')));
    const bool optimal = tweaks::ascii_lower(state->second).starts_with(first_word);
    return {optimal ? RecommendationVerdict::optimal : RecommendationVerdict::change, state->second};
}

}  // namespace quarvel::firmware
