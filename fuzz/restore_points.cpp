// The restore points' listing (a JSON array from PowerShell) and vssadmin's
// shadow-copy listing with its US dates.

#include "diagnostics/restore_points.h"
#include "fuzz_pc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarvel;
    auto& pc = fuzz::FuzzPc::get();
    const std::string text = fuzz::as_text(data, size);

    (void)diagnostics::parse_iso_wall_time(text);
    (void)diagnostics::parse_shadow_time(text);
    (void)diagnostics::restore_description(text);
    const auto copies = diagnostics::read_shadow_listing(text);
    if (const auto point = diagnostics::parse_iso_wall_time("2025-01-31T14:05:09.0000000+01:00")) {
        (void)diagnostics::matching_shadow_copy(copies, *point);
    }
    pc.tools_print(text);
    for (const auto& listed : diagnostics::list_restore_points()) {
        (void)diagnostics::format_restore_time(listed.created_iso);
    }
    return 0;
}
