// The feature states Windows reports, read from the CIM query's JSON, and how each
// recommendation compares with them.

#include "firmware/bios_recommendations.h"
#include "firmware/bios_states.h"
#include "firmware_machine.h"

namespace quarvel::firmware {
namespace {

using testing::CommandAnswer;
using testing::FirmwareMachine;
using testing::SimPc;

using FeatureStates = FirmwareMachine;

TEST_F(FeatureStates, ReadsTheSimulatedGamingPc) {
    EXPECT_EQ(detect_bios_states(), (BiosStates{{"smt", "Enabled"},
                                                {"virtualization", "Enabled"},
                                                {"nx", "Enabled"},
                                                {"xmp", "Off (2133 MHz of 3600 MHz)"}}));
}

TEST_F(FeatureStates, ReadsEachStateOnlyFromWhatWindowsReported) {
    const struct {
        const char* json;
        BiosStates expected;
    } cases[] = {
        {R"({"Cores":8,"Threads":16})", {{"smt", "Enabled"}}},
        {R"({"Cores":8,"Threads":8})", {{"smt", "Disabled"}}},
        {R"({"Cores":0,"Threads":16})", {}},
        {R"({"Cores":8,"Threads":null})", {}},
        {R"({"Cores":"8","Threads":16})", {}},
        {R"({"VirtFw":false,"Hyperv":true})", {{"virtualization", "Enabled"}}},
        {R"({"VirtFw":true})", {{"virtualization", "Enabled"}}},
        {R"({"VirtFw":false,"Hyperv":false})", {{"virtualization", "Disabled"}}},
        {R"({"VirtFw":null,"Hyperv":false})", {{"virtualization", "Disabled"}}},
        {R"({"VirtFw":null,"Hyperv":null})", {}},
        {R"({"Dep":true})", {{"nx", "Enabled"}}},
        {R"({"Dep":false})", {{"nx", "Disabled"}}},
        {R"({"Dep":null})", {}},
        {R"({"MemSpeed":3600,"MemConfigured":2133})", {{"xmp", "Off (2133 MHz of 3600 MHz)"}}},
        {R"({"MemSpeed":3600,"MemConfigured":3600})", {{"xmp", "Enabled"}}},
        {R"({"MemSpeed":3200,"MemConfigured":3600})", {{"xmp", "Enabled"}}},
        {R"({"MemSpeed":0,"MemConfigured":2133})", {}},
        {R"({"MemSpeed":3600,"MemConfigured":null})", {}},
        {R"({"Cores":null,"Threads":null,"VirtFw":null,"Hyperv":null,"Dep":null,"MemSpeed":null,"MemConfigured":null})",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        answer_script(BIOS_STATES_SCRIPT, {0, std::string(c.json) + "\r\n", ""});
        EXPECT_EQ(detect_bios_states(), c.expected);
    }
}

TEST_F(FeatureStates, ReadNothingFromUnusableAnswersOrElsewhere) {
    for (const CommandAnswer& answer : {CommandAnswer{1, R"({"Dep":true})", ""}, CommandAnswer{0, "", ""},
                                        CommandAnswer{0, "not json", ""}, CommandAnswer{.hang = true}}) {
        SCOPED_TRACE(answer.out);
        answer_script(BIOS_STATES_SCRIPT, answer);
        EXPECT_TRUE(detect_bios_states().empty());
    }
    auto off_windows = elsewhere();
    pc->clear_command_log();
    EXPECT_TRUE(detect_bios_states().empty());
    EXPECT_TRUE(pc->command_log().empty());
}

// ---------------------------------------------------------------- evaluation

const BiosRecommendation& row(std::string_view name) {
    for (const auto& group : BIOS_RECOMMENDATIONS) {
        for (const auto& each : group.rows) {
            if (each.name == name) return each;
        }
    }
    throw std::invalid_argument(std::string(name));
}

TEST(RecommendationEvaluation, ComparesTheStateWithTheFirstWordOfTheAdvice) {
    using enum RecommendationVerdict;
    const struct {
        const char* row;
        BiosStates states;
        RecommendationReading expected;
    } cases[] = {
        {"XMP / EXPO (Memory Profile)", {{"xmp", "Enabled"}}, {optimal, "Enabled"}},
        {"XMP / EXPO (Memory Profile)", {{"xmp", "Off (2133 MHz of 3600 MHz)"}},
         {change, "Off (2133 MHz of 3600 MHz)"}},
        {"SMT / Hyper-Threading", {{"smt", "Disabled"}}, {change, "Disabled"}},
        {"SMT / Hyper-Threading", {{"smt", "ENABLED"}}, {optimal, "ENABLED"}},
        {"SMT / Hyper-Threading", {{"xmp", "Enabled"}}, {unreadable, std::nullopt}},
        {"IOMMU / VT-d", {{"virtualization", "Enabled"}}, {optimal, "Enabled"}},
        {"SVM Mode / VT-x", {{"virtualization", "Disabled"}}, {change, "Disabled"}},
        {"NX / Execute Disable Bit", {{"nx", "Enabled"}}, {optimal, "Enabled"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " against " +
                     (c.states.empty() ? std::string("nothing") : c.states.begin()->second));
        EXPECT_EQ(evaluate_recommendation(row(c.row), c.states), c.expected);
    }
}

TEST(RecommendationEvaluation, RowsWithoutAWindowsVisibleStateAreNeverReadable) {
    const BiosStates everything{
        {"smt", "Enabled"}, {"virtualization", "Enabled"}, {"nx", "Enabled"}, {"xmp", "Enabled"}};
    std::vector<std::string> unreadable;
    for (const auto& group : BIOS_RECOMMENDATIONS) {
        for (const auto& each : group.rows) {
            const auto reading = evaluate_recommendation(each, everything);
            if (reading.verdict == RecommendationVerdict::unreadable) unreadable.push_back(each.name);
            EXPECT_EQ(evaluate_recommendation(each, {}), RecommendationReading{}) << each.name;
        }
    }
    EXPECT_EQ(unreadable, (std::vector<std::string>{"CPPC Preferred Cores", "Global C-States",
                                                    "PSS Support (Cool'n'Quiet)"}));
}

}  // namespace
}  // namespace quarvel::firmware
