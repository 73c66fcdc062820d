// Steam's app manifests and Epic's install manifests as the launchers (or
// anyone) left them, and the names read from them.

#include "fuzz_pc.h"
#include "games/game_library.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;

struct Launchers {
    fs::path steam_manifest;
    fs::path epic_manifest;
};

// A Steam library and an Epic manifest folder on the simulated PC.
const Launchers& launchers() {
    static const Launchers made = [] {
        using namespace quarvel::platform;
        auto& pc = quarvel::fuzz::FuzzPc::get();
        const fs::path data = known_folder(KnownFolder::ProgramData);
        const fs::path steam = data / "Steam";
        const fs::path epic = data / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests";
        fs::create_directories(steam / "steamapps" / "common" / "Rust");
        fs::create_directories(epic);
        pc.machine().set_value(Hive::HKCU, R"(Software\Valve\Steam)", "SteamPath", RegType::Sz, path_utf8(steam));
        return Launchers{steam / "steamapps" / "appmanifest_252490.acf", epic / "0123456789ABCDEF.item"};
    }();
    return made;
}

void put(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarvel;
    const std::string text = fuzz::as_text(data, size);

    (void)games::parse_acf(text);
    const std::string name = games::drop_invalid_utf8(text);
    (void)games::name_key(name);
    (void)games::card_color_for(name);
    (void)games::is_plain_folder_name(text);

    put(launchers().steam_manifest, text);
    put(launchers().epic_manifest, text);
    (void)games::detect_installed_games();
    return 0;
}
