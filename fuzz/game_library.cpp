// Steam's app manifests and the names read from them and from the game folders.

#include "fuzz_pc.h"
#include "games/game_library.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarvel;
    const std::string text = fuzz::as_text(data, size);

    const games::AcfFields fields = games::parse_acf(text);
    (void)fields;
    const std::string name = games::drop_invalid_utf8(text);
    (void)games::name_key(name);
    (void)games::card_color_for(name);
    (void)games::is_plain_folder_name(text);
    return 0;
}
