// A profile file edited by hand: read as its keys or as an error naming the place.

#include "fuzz_pc.h"
#include "tweaks/tweak_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarvel;
    const tweaks::ProfileRead read = tweaks::parse_profile(fuzz::as_text(data, size), "profile.json");
    if (read.ok == !read.error.empty()) __builtin_trap();  // exactly one of a profile and an error
    if (read.ok && read.key_lines.size() != read.profile.keys.size()) __builtin_trap();
    return 0;
}
