// What ping and the adapter query print, in any language and any shape.

#include "fuzz_pc.h"
#include "network/network_tools.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarvel;
    auto& pc = fuzz::FuzzPc::get();
    const std::string text = fuzz::as_text(data, size);

    (void)network::ping_time(text);
    pc.tools_print(text);
    (void)network::detect_primary_adapter();
    return 0;
}
