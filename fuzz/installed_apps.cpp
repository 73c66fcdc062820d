// The app listings PowerShell prints, and the bloatware rule over their names.

#include "apps/installed_apps.h"
#include "fuzz_pc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarvel;
    auto& pc = fuzz::FuzzPc::get();
    const std::string text = fuzz::as_text(data, size);
    const auto [name, publisher] = fuzz::split_at_nul(text);

    (void)apps::matches_bloat_pattern(name, publisher, apps::BLOATWARE_DESKTOP_PATTERNS);
    (void)apps::matches_bloat_pattern(name, "", apps::BLOATWARE_APPX_PATTERNS);
    pc.tools_print(text);
    (void)apps::list_appx_apps();
    return 0;
}
