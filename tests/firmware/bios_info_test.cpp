// Reading the firmware details from the CIM query's JSON, the compatibility label,
// and the export file.

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "firmware/bios_info.h"
#include "firmware_machine.h"
#include "platform/text.h"

namespace quarvel::firmware {
namespace {

namespace fs = std::filesystem;

using testing::CommandAnswer;
using testing::FirmwareMachine;
using testing::SimPc;

using FirmwareDetails = FirmwareMachine;

TEST_F(FirmwareDetails, ReadsTheSimulatedGamingPc) {
    EXPECT_EQ(get_bios_info(), (BiosInfo{
                                   .cpu_name = "AMD Ryzen 7 5800X3D 8-Core Processor",
                                   .cpu_platform = "AMD Ryzen",
                                   .motherboard = "ASUSTeK COMPUTER INC. ROG STRIX B550-F GAMING (WI-FI)",
                                   .ram_speed_mhz = 3600,
                                   .bios_vendor = "American Megatrends Inc.",
                                   .bios_version = "3607",
                               }));
}

struct DetailsCase {
    const char* what;
    const char* json;
    BiosInfo expected;
};

TEST_F(FirmwareDetails, ReadsEachMemberByItsRule) {
    const DetailsCase cases[] = {
        {"a Ryzen", R"({"CpuName":"AMD Ryzen 5 7600X 6-Core Processor","CpuManufacturer":"AuthenticAMD"})",
         {.cpu_name = "AMD Ryzen 5 7600X 6-Core Processor", .cpu_platform = "AMD Ryzen"}},
        {"an EPYC", R"({"CpuName":"AMD EPYC 7443P 24-Core Processor","CpuManufacturer":"AuthenticAMD"})",
         {.cpu_name = "AMD EPYC 7443P 24-Core Processor", .cpu_platform = "AMD"}},
        {"AMD by the name alone", R"({"CpuName":"amd ryzen 9 7950x","CpuManufacturer":null})",
         {.cpu_name = "amd ryzen 9 7950x", .cpu_platform = "AMD Ryzen"}},
        {"AMD by the maker alone", R"({"CpuName":null,"CpuManufacturer":"AuthenticAMD"})",
         {.cpu_platform = "AMD"}},
        {"an Intel", R"({"CpuName":"13th Gen Intel(R) Core(TM) i7-13700K","CpuManufacturer":"GenuineIntel"})",
         {.cpu_name = "13th Gen Intel(R) Core(TM) i7-13700K", .cpu_platform = "Intel"}},
        {"neither", R"({"CpuName":"Snapdragon X Elite","CpuManufacturer":"Qualcomm Technologies Inc"})",
         {.cpu_name = "Snapdragon X Elite"}},
        {"padded and blank texts",
         R"({"CpuName":"   ","BoardManufacturer":"  Micro-Star International Co., Ltd.  ","BoardProduct":" ",)"
         R"("BiosVendor":" Dell Inc. ","BiosVersion":""})",
         {.motherboard = "Micro-Star International Co., Ltd.", .bios_vendor = "Dell Inc."}},
        {"the board product alone", R"({"BoardManufacturer":null,"BoardProduct":"B650 AORUS ELITE AX"})",
         {.motherboard = "B650 AORUS ELITE AX"}},
        {"a memory speed", R"({"RamSpeed":3200})", {.ram_speed_mhz = 3200}},
        {"a memory speed as text", R"({"RamSpeed":"3200"})", {}},
        {"a memory speed of null", R"({"RamSpeed":null})", {}},
        {"a fractional memory speed", R"({"RamSpeed":3200.5})", {}},
        {"a text that is a number", R"({"BiosVersion":1813})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answer_script(BIOS_INFO_SCRIPT, {0, std::string(c.json) + "\r\n", ""});
        EXPECT_EQ(get_bios_info(), c.expected);
    }
}

TEST_F(FirmwareDetails, ReadsNothingFromUnusableAnswers) {
    const struct {
        const char* what;
        CommandAnswer answer;
    } cases[] = {
        {"a failed run", {1, R"({"CpuName":"AMD Ryzen 7"})", "Get-CimInstance : Access denied"}},
        {"blank output", {0, "\r\n  \r\n", ""}},
        {"text that is not JSON", {0, "Get-CimInstance : Invalid class\r\n", ""}},
        {"a JSON list", {0, R"([{"CpuName":"AMD Ryzen 7"}])", ""}},
        {"a time-out", {.hang = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answer_script(BIOS_INFO_SCRIPT, c.answer);
        const BiosInfo info = get_bios_info();
        EXPECT_EQ(info, BiosInfo{});
        EXPECT_TRUE(info.empty());
    }
}

TEST_F(FirmwareDetails, RunsNothingElsewhere) {
    auto off_windows = elsewhere();
    pc->clear_command_log();
    EXPECT_TRUE(get_bios_info().empty());
    EXPECT_TRUE(pc->command_log().empty());
}

TEST(CompatibilityLabel, NamesTheFirmwareFamilies) {
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {"American Megatrends Inc.", "AMI Compatible"},
        {"American Megatrends International, LLC.", "AMI Compatible"},
        {"Phoenix Technologies Ltd.", "Phoenix Compatible"},
        {"Award Software International, Inc.", "Award Compatible"},
        {"INSYDE Corp.", "Insyde Compatible"},
        {"Dell Inc.", "Unrecognized Vendor"},
        {"", "Unknown"},
        {std::nullopt, "Unknown"},
    };
    for (const auto& [vendor, label] : cases) {
        SCOPED_TRACE(vendor.value_or("(none)"));
        EXPECT_EQ(bios_compatibility_label(vendor), label);
    }
}

// ---------------------------------------------------------------- export

class FirmwareExport : public FirmwareMachine {
protected:
    fs::path file = pc->folder(platform::KnownFolder::Desktop) / "quarvel_bios_info.txt";

    FirmwareExport() {
        fs::create_directories(file.parent_path());
        // Local 2026-03-15 09:05, whatever the time zone: after the machine's own clock.
        std::tm local{};
        local.tm_year = 2026 - 1900;
        local.tm_mon = 2;
        local.tm_mday = 15;
        local.tm_hour = 9;
        local.tm_min = 5;
        local.tm_isdst = -1;
        pc->advance(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::from_time_t(std::mktime(&local)) - platform::now()));
    }

    std::string read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(FirmwareExport, WritesTheNineLinesWithWindowsLineEnds) {
    std::ofstream(file) << "an older export that is longer than the new one will be, by quite a lot of text......"
                           "..............................................................................";
    const BiosInfo info = get_bios_info();
    EXPECT_EQ(export_bios_info(info, file), (Result{true, "Exported to " + platform::path_utf8(file)}));
    EXPECT_EQ(read(file),
              "Quarvel BIOS Optimization export \xE2\x80\x94 2026-03-15 09:05\r\n"
              "\r\n"
              "CPU: AMD Ryzen 7 5800X3D 8-Core Processor\r\n"
              "Platform: AMD Ryzen\r\n"
              "Motherboard: ASUSTeK COMPUTER INC. ROG STRIX B550-F GAMING (WI-FI)\r\n"
              "RAM speed: 3600 MHz\r\n"
              "BIOS vendor: American Megatrends Inc.\r\n"
              "BIOS version: 3607\r\n"
              "Compatibility: AMI Compatible");
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

TEST_F(FirmwareExport, WritesUnknownForEveryMissingField) {
    for (const BiosInfo& info : {BiosInfo{}, BiosInfo{.ram_speed_mhz = 0}}) {
        SCOPED_TRACE(info.ram_speed_mhz ? "speed 0" : "no speed");
        ASSERT_TRUE(export_bios_info(info, file).ok);
        EXPECT_EQ(read(file),
                  "Quarvel BIOS Optimization export \xE2\x80\x94 2026-03-15 09:05\r\n"
                  "\r\n"
                  "CPU: Unknown\r\n"
                  "Platform: Unknown\r\n"
                  "Motherboard: Unknown\r\n"
                  "RAM speed: Unknown\r\n"
                  "BIOS vendor: Unknown\r\n"
                  "BIOS version: Unknown\r\n"
                  "Compatibility: Unknown");
    }
}

TEST_F(FirmwareExport, KeepsNonAsciiTextAsUtf8) {
    const fs::path named = file.parent_path() / platform::utf8_path("Pr\xC3\xBC" "fung.txt");
    ASSERT_TRUE(export_bios_info({.bios_vendor = "Fujitsu \xE2\x84\xA2"}, named).ok);
    EXPECT_NE(read(named).find("BIOS vendor: Fujitsu \xE2\x84\xA2\r\n"), std::string::npos);
}

TEST_F(FirmwareExport, FailsWithTheReasonAndLeavesNoTemporaryFile) {
    const fs::path missing_folder = file.parent_path() / "gone" / "out.txt";
    const Result no_folder = export_bios_info({}, missing_folder);
    EXPECT_FALSE(no_folder.ok);
    EXPECT_NE(no_folder.message.find(platform::path_utf8(missing_folder.parent_path())), std::string::npos)
        << no_folder.message;

    // A folder in the file's place cannot be replaced.
    const fs::path folder = file.parent_path() / "taken.txt";
    fs::create_directories(folder / "inside");
    const Result taken = export_bios_info({}, folder);
    EXPECT_FALSE(taken.ok);
    EXPECT_FALSE(taken.message.empty());
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    EXPECT_FALSE(fs::exists(folder.string() + ".tmp"));
}

}  // namespace
}  // namespace quarvel::firmware
