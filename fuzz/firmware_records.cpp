// What the firmware queries print: one CIM record object, or anything else a
// PowerShell run may leave on its output.

#include "firmware/bios_info.h"
#include "firmware/bios_states.h"
#include "firmware/cim_record.h"
#include "fuzz_pc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarvel;
    auto& pc = fuzz::FuzzPc::get();
    const std::string text = fuzz::as_text(data, size);

    pc.tools_print(text);
    if (const auto record = firmware::read_cim_record("Get-CimInstance Win32_BIOS", 5)) {
        for (const char* member : {"Manufacturer", "SMBIOSBIOSVersion", "ConfiguredClockSpeed", "Speed"}) {
            (void)firmware::whole_number(*record, member);
            (void)firmware::trimmed_text(*record, member);
            (void)firmware::reported(*record, member);
        }
    }
    const firmware::BiosInfo info = firmware::get_bios_info();
    (void)firmware::bios_compatibility_label(info.bios_vendor);
    (void)firmware::detect_bios_states();
    return 0;
}
