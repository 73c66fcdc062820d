// Reading the graphics card from nvidia-smi and from Windows' video-controller list,
// and finding the card's own adapter key.

#include <gtest/gtest.h>

#include "graphics_test_support.h"

namespace quarvel::graphics {
namespace {

using testing::GraphicsMachine;

TEST(GpuInfoParsing, ReadsNvidiaSmiLinesAndRefusesShortOnes) {
    struct Case {
        const char* output;
        std::optional<GpuInfo> expected;
    };
    const Case cases[] = {
        {"NVIDIA GeForce RTX 4090, 24564 MiB, 556.12\n",
         GpuInfo{"NVIDIA GeForce RTX 4090", "NVIDIA", 24.0, "556.12"}},
        // 1280 / 1024 = 1.25: the tie goes to the even digit.
        {"  NVIDIA GeForce GTX 650 ,1280 MiB,  391.35  \nsecond card, 8192 MiB, 1",
         GpuInfo{"NVIDIA GeForce GTX 650", "NVIDIA", 1.2, "391.35"}},
        {"NVIDIA T400, [N/A], 537.70", GpuInfo{"NVIDIA T400", "NVIDIA", std::nullopt, "537.70"}},
        {", 8192 MiB, ", GpuInfo{std::nullopt, "NVIDIA", 8.0, std::nullopt}},
        {"NVIDIA GeForce RTX 3060, 12288 MiB", std::nullopt},
        {"   \n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(parse_smi_output(c.output), c.expected);
    }
}

TEST(GpuInfoParsing, TellsTheVendorFromTheNameNvidiaFirst) {
    const std::pair<const char*, const char*> cases[] = {
        {"NVIDIA GeForce RTX 4070", "NVIDIA"}, {"GeForce RTX 2060", "NVIDIA"}, {"Quadro P2000", "NVIDIA"},
        {"AMD Radeon RX 7800 XT", "AMD"},      {"Radeon Pro W6600", "AMD"},    {"Intel(R) Arc(TM) A770", "Intel"},
        {"Matrox G200eR2", "Unknown"},         {"", "Unknown"},                {"AMD board with an NVIDIA chip", "NVIDIA"},
    };
    for (const auto& [name, vendor] : cases) EXPECT_EQ(vendor_from_name(name), vendor) << name;
}

TEST(GpuInfoParsing, ReadsTheVideoControllerJsonAndOnlyPositiveWholeMemory) {
    struct Case {
        const char* output;
        GpuInfo expected;
    };
    const Case cases[] = {
        {R"({"Name":" AMD Radeon RX 6600 ","AdapterRAM":4293918720,"DriverVersion":"31.0.21029.1"})",
         {"AMD Radeon RX 6600", "AMD", 4.0, "31.0.21029.1"}},
        {R"({"Name":"Intel(R) UHD Graphics 630","AdapterRAM":0,"DriverVersion":""})",
         {"Intel(R) UHD Graphics 630", "Intel", std::nullopt, std::nullopt}},
        {R"({"Name":"Intel(R) UHD Graphics 630","AdapterRAM":"1073741824"})",
         {"Intel(R) UHD Graphics 630", "Intel", std::nullopt, std::nullopt}},
        {R"({"Name":"Intel(R) UHD Graphics 630"})", {"Intel(R) UHD Graphics 630", "Intel", std::nullopt, std::nullopt}},
        // Only the basic render driver: the filter leaves no controller.
        {R"({"Name":null,"AdapterRAM":null,"DriverVersion":null})", {}},
        {"Get-CimInstance : Access denied", {}},
        {R"([{"Name":"A"},{"Name":"B"}])", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(parse_video_controller_json(c.output), c.expected);
    }
}

TEST_F(GraphicsMachine, DetectionAsksNvidiaSmiFirst) {
    EXPECT_EQ(detect_gpu_info(), (GpuInfo{"NVIDIA GeForce RTX 4070", "NVIDIA", 12.0, "556.12"}));
}

TEST_F(GraphicsMachine, DetectionFallsBackToWindowsWhenNvidiaSmiFailsOrSaysTooLittle) {
    const GpuInfo from_windows{"NVIDIA GeForce RTX 4070", "NVIDIA", 4.0, "32.0.15.5612"};
    set_graphics({{"smi_line", "NVIDIA GeForce RTX 4070, 12282 MiB"}});
    EXPECT_EQ(detect_gpu_info(), from_windows);
    set_graphics({{"nvidia_smi", false}});
    EXPECT_EQ(detect_gpu_info(), from_windows);
    pc->answer({"nvidia-smi", "--query-gpu=name,memory.total,driver_version", "--format=csv,noheader"},
               CommandAnswer{.hang = true});
    EXPECT_EQ(detect_gpu_info(), from_windows);
}

TEST_F(GraphicsMachine, DetectionGivesTheEmptyRecordWhenEveryToolFails) {
    set_graphics({{"nvidia_smi", false}});
    pc->handle("powershell", [](const platform::Args&) { return CommandAnswer{1, "", "Invalid class\n"}; });
    EXPECT_EQ(detect_gpu_info(), GpuInfo{});
}

TEST_F(GraphicsMachine, DetectionOffWindowsAsksNothing) {
    auto system = pc->system();
    system->windows = false;
    platform::ScopedSystem off_windows(system);
    pc->clear_command_log();
    EXPECT_EQ(detect_gpu_info(), GpuInfo{});
    EXPECT_TRUE(pc->command_log().empty());
}

TEST_F(GraphicsMachine, FindsTheAdapterKeyOfTheNamedCardAmongNumberedKeys) {
    // A DriverDesc outside a numbered key is never taken for an adapter.
    pc->set_value(Hive::HKLM, adapter("Properties"), "DriverDesc", RegType::Sz, std::string("NVIDIA GeForce RTX 4070"));
    pc->set_value(Hive::HKLM, adapter("0002"), "ProviderName", RegType::Sz, std::string("no DriverDesc here"));
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {"nvidia geforce RTX 4070", adapter("0001")},
        {"UHD Graphics", adapter("0000")},
        {std::nullopt, adapter("0000")},
        {"", adapter("0000")},
        {"Radeon", std::nullopt},
    };
    for (const auto& [hint, expected] : cases) {
        SCOPED_TRACE(hint.value_or("(none)"));
        EXPECT_EQ(find_gpu_adapter_registry_key(hint), expected);
    }
    pc->remove_key(Hive::HKLM, DISPLAY_ADAPTER_CLASS_KEY);
    EXPECT_EQ(find_gpu_adapter_registry_key(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace quarvel::graphics
