// Console tools' output, however long or odd: the readers of sc, powercfg, sfc,
// nvidia-smi and the CIM queries take any text, or any failure, without a crash.

#include "diagnostics/pc_scan.h"
#include "diagnostics/system_tools.h"
#include "fuzz_pc.h"
#include "graphics/gpu_info.h"
#include "platform/text.h"
#include "platform/text_scan.h"
#include "tweaks/tweak_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarvel;
    auto& pc = fuzz::FuzzPc::get();
    const std::string text = fuzz::as_text(data, size);

    (void)platform::find_guid(text);
    (void)platform::parse_decimal(text);
    platform::TextScan scan(text);
    while (scan.position() < text.size()) {
        const std::size_t before = scan.position();
        scan.skip_spaces();
        scan.take("0x");
        scan.take_while(platform::is_word_char, 8);
        if (scan.position() == before) scan = platform::TextScan(text, before + 1);
    }
    (void)diagnostics::parse_active_scheme(text);
    (void)diagnostics::decode_sfc_output(text);
    (void)diagnostics::last_percent(text);
    (void)graphics::parse_smi_output(text);
    (void)graphics::parse_video_controller_json(text);

    // The same text as every tool's answer, from a tool that succeeded and one that failed.
    for (const int exit_code : {0, 1}) {
        pc.tools_print(text, exit_code);
        (void)tweaks::make_service_toggle("SysMain").is_applied();
        (void)tweaks::general_tweak_custom_powerplan().is_applied();
        (void)tweaks::general_tweak_core_parking().is_applied();
        (void)diagnostics::get_active_power_scheme();
        (void)graphics::detect_nvidia_via_smi();
    }
    return 0;
}
