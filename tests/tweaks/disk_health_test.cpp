// Disk health from Get-PhysicalDisk, falling back to Win32_DiskDrive.

#include "sim_machine.h"
#include "tweaks/tweak_actions.h"

namespace quarvel::tweaks {
namespace {

using testing::SimMachine;

// A zero exit code with no text at all. The tests below treat it as an unreadable answer, unlike
// "[]", which is valid JSON that simply lists no drives.
const CommandAnswer NOTHING{0, ""};

class DiskHealth : public SimMachine {
protected:
    // Both answers are registered on each call, so the result text alone shows which query
    // supplied it. The loops call this repeatedly on one machine and rely on the newest answers
    // replacing the earlier ones.
    Result check(const CommandAnswer& physical, const CommandAnswer& fallback) {
        answer_when("powershell", "Get-PhysicalDisk", physical);
        answer_when("powershell", "Win32_DiskDrive", fallback);
        return check_disk_health();
    }
};

// The first expectation uses the simulated machine's own answers, so it has to come before check()
// overrides them.
TEST_F(DiskHealth, WindowsPowerShellNumbersNeverReadAsAttentionNeeded) {
    // Windows PowerShell 5.1 prints the enumerations as numbers: 0 is Healthy, 4 an SSD.
    EXPECT_EQ(check_disk_health(),
              (Result{true, "All 2 drive(s) healthy — Samsung SSD 980 PRO 1TB: Healthy · ST2000DM008-2FR102: Healthy"}));
    // The expected text has no "(SSD)" after the name. A physical record with MediaType "SSD"
    // would print it, so its absence shows the fallback was used.
    const CommandAnswer healthy_by_model{0, R"({"Model":"WD Blue SN570","Status":"OK"})"};
    // A numeric HealthStatus alone is enough to reject the record, as the last two rows have a
    // textual MediaType. The number is not interpreted either: 1 still ends as Healthy because the
    // fallback says OK.
    for (const char* numbers : {R"({"FriendlyName":"WD Blue SN570","MediaType":4,"HealthStatus":0})",
                                R"({"FriendlyName":"WD Blue SN570","MediaType":0,"HealthStatus":0})",
                                R"({"FriendlyName":"WD Blue SN570","MediaType":"SSD","HealthStatus":0})",
                                R"({"FriendlyName":"WD Blue SN570","MediaType":"SSD","HealthStatus":1})"}) {
        SCOPED_TRACE(numbers);
        EXPECT_EQ(check({0, numbers}, healthy_by_model), (Result{true, "All 1 drive(s) healthy — WD Blue SN570: Healthy"}));
    }
}

TEST_F(DiskHealth, ReadsPhysicalDisksGivenAsText) {
    // Covers a lone object and an array, trimmed names, "Disk" for a null name, and no parentheses
    // when the media type is empty or not text. A false HealthStatus reads as Unknown and does not
    // trigger the fallback, unlike a number. One unhealthy drive turns the whole result to false.
    const struct {
        const char* output;
        Result result;
    } cases[] = {
        {R"({"FriendlyName":"WD Blue","MediaType":"SSD","HealthStatus":"Warning","OperationalStatus":"Degraded"})",
         {false, "Attention needed — WD Blue (SSD): Warning"}},
        {R"([{"FriendlyName":" Fast ","MediaType":"SSD","HealthStatus":"Healthy"},{"FriendlyName":"Slow","MediaType":"HDD","HealthStatus":"OK"}])",
         {true, "All 2 drive(s) healthy — Fast (SSD): Healthy · Slow (HDD): OK"}},
        {R"({"FriendlyName":null,"MediaType":"","HealthStatus":"Healthy"})", {true, "All 1 drive(s) healthy — Disk: Healthy"}},
        {R"({"FriendlyName":"NVMe","MediaType":[],"HealthStatus":false})", {false, "Attention needed — NVMe: Unknown"}},
        {R"([{"FriendlyName":"A","HealthStatus":"Healthy"},{"FriendlyName":"B","HealthStatus":"Unhealthy"}])",
         {false, "Attention needed — A: Healthy · B: Unhealthy"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        // The fallback is set to fail here, so using it would give the "Could not read" text
        // instead of the expected one.
        EXPECT_EQ(check({0, c.output}, {1, "the fallback must not run"}), c.result);
    }
}

TEST_F(DiskHealth, FallsBackWhenThePhysicalReadingIsUnusable) {
    // The fallback's "OK" is reported as Healthy, while the physical reading above keeps "OK" as
    // it stands. Other words, such as "Pred Fail", pass through and count as unhealthy.
    const CommandAnswer fallback{0, R"([{"Model":"Crucial MX500","Status":"OK"},{"Model":"Old HDD","Status":"Pred Fail"}])"};
    const Result expected{false, "Attention needed — Crucial MX500: Healthy · Old HDD: Pred Fail"};
    // Valid JSON is not enough: an empty array, an array of strings, a bare string and a record
    // whose name is an object are rejected just like a failed command.
    for (const CommandAnswer& physical : {CommandAnswer{1, "Get-PhysicalDisk : not recognized"}, NOTHING,
                                         CommandAnswer{0, "[]"}, CommandAnswer{0, "not json"},
                                         CommandAnswer{0, R"(["a string record"])"},
                                         CommandAnswer{0, R"({"FriendlyName":{"Name":"x"},"HealthStatus":"Healthy"})"},
                                         CommandAnswer{0, R"("just text")"}}) {
        SCOPED_TRACE(physical.out);
        EXPECT_EQ(check(physical, fallback), expected);
    }
}

TEST_F(DiskHealth, FallbackOutcomes) {
    const CommandAnswer unusable{0, "[]"};
    // An empty list means no drives, while a failed command, blank output, non-JSON or a numeric
    // status means unreadable. " ok " is accepted after trimming and ignoring case, and a missing
    // status becomes Unknown.
    const struct {
        CommandAnswer fallback;
        Result result;
    } cases[] = {
        {{0, "[]"}, {false, "No physical drives were reported."}},
        {{0, R"({"Model":"Samsung","Status":" ok "})"}, {true, "All 1 drive(s) healthy — Samsung: Healthy"}},
        {{0, R"({"Model":"Samsung"})"}, {false, "Attention needed — Samsung: Unknown"}},
        {{1, "Get-CimInstance : Access denied"}, {false, "Could not read disk health on this system."}},
        {NOTHING, {false, "Could not read disk health on this system."}},
        {{0, "<xml/>"}, {false, "Could not read disk health on this system."}},
        {{0, R"({"Model":"Samsung","Status":5})"}, {false, "Could not read disk health on this system."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fallback.out);
        EXPECT_EQ(check(unusable, c.fallback), c.result);
    }
}

}  // namespace
}  // namespace quarvel::tweaks
