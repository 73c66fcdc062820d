#include "platform/sim/sim_games.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/text.h"

namespace quarvel::platform::sim {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t MB = 1ULL << 20;

// A file holding `text`, then grown to `size` bytes when that is larger (sparse, so
// a game of many gigabytes costs the real disk nothing).
void put_file(const fs::path& path, const std::string& text, std::uint64_t size = 0) {
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    std::ofstream(path, std::ios::binary) << text;
    if (size > text.size()) fs::resize_file(path, size, ignored);
}

// A game's data as numbered archives of at most PAK_CHUNK each, as games ship it:
// Windows (and Wine) refuse to grow one file past the disk's free space, sparse or not.
constexpr std::uint64_t PAK_CHUNK = 4096 * MB;
void put_paks(const fs::path& folder, const std::string& stem, std::uint64_t total) {
    for (int part = 0; total > 0; ++part) {
        const std::uint64_t size = std::min(total, PAK_CHUNK);
        const std::string number = std::to_string(part);
        put_file(folder / (stem + "_" + std::string(3 - std::min<std::size_t>(3, number.size()), '0') + number + ".pak"),
                 "", size);
        total -= size;
    }
}

// The form the Steam client writes: tab-indented keys and values in double quotes.
std::string app_manifest(const std::string& appid, const std::string& name, const std::string& installdir) {
    return "\"AppState\"\n{\n\t\"appid\"\t\t\"" + appid + "\"\n\t\"Universe\"\t\t\"1\"\n\t\"name\"\t\t\"" + name +
           "\"\n\t\"StateFlags\"\t\t\"4\"\n\t\"installdir\"\t\t\"" + installdir +
           "\"\n\t\"LastUpdated\"\t\t\"1741862400\"\n\t\"SizeOnDisk\"\t\t\"0\"\n\t\"buildid\"\t\t\"17351294\"\n}\n";
}

void seed_steam(SimPc& pc) {
    const fs::path steam = pc.folder(KnownFolder::ProgramFiles) / "Steam";
    // The client writes its path with forward slashes.
    std::string steam_path = path_utf8(steam);
    for (char& c : steam_path) {
        if (c == '\\') c = '/';
    }
    pc.set_value(Hive::HKCU, R"(Software\Valve\Steam)", "SteamPath", RegType::Sz, steam_path);
    const fs::path apps = steam / "steamapps";
    const fs::path common = apps / "common";

    put_file(apps / "appmanifest_730.acf", app_manifest("730", "Counter-Strike 2", "Counter-Strike Global Offensive"));
    const fs::path cs = common / "Counter-Strike Global Offensive";
    put_file(cs / "cs2.exe", "MZ", 2 * MB);
    put_paks(cs / "game" / "csgo", "pak01", 27'400 * MB);
    put_paks(cs / "game" / "core", "pak01", 3'400 * MB);

    put_file(apps / "appmanifest_2183900.acf",
             app_manifest("2183900", "Warhammer 40,000: Space Marine 2", "Space Marine 2"));
    const fs::path marine = common / "Space Marine 2";
    put_file(marine / "Warhammer 40000 Space Marine 2.exe", "MZ", 96 * MB);
    put_paks(marine / "client_pc" / "root" / "paks" / "client" / "default", "default_other", 41'200 * MB);
    put_paks(marine / "client_pc" / "root" / "paks" / "client", "resources", 22'700 * MB);

    // Installed under another folder than the manifest names: no size.
    put_file(apps / "appmanifest_1623730.acf", app_manifest("1623730", "Palworld", ""));

    // Cut short while the client wrote it, with a stray byte in it.
    put_file(apps / "appmanifest_1086940.acf", "\"AppState\"\n{\n\t\"appid\"\t\t\"1086940\"\n\t\"name\"\t\t\"Baldur\xFF");
}

void seed_epic(SimPc& pc) {
    const fs::path manifests = pc.folder(KnownFolder::ProgramData) / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests";
    const fs::path fortnite = pc.folder(KnownFolder::ProgramFiles) / "Epic Games" / "Fortnite";
    put_file(fortnite / "FortniteGame" / "Binaries" / "Win64" / "FortniteClient-Win64-Shipping.exe", "MZ", 180 * MB);
    put_paks(fortnite / "FortniteGame" / "Content" / "Paks", "pakchunk0-WindowsClient", 31'200 * MB);

    const nlohmann::ordered_json fortnite_item = {{"FormatVersion", 0},
                                        {"DisplayName", "Fortnite"},
                                        {"InstallLocation", path_utf8(fortnite)},
                                        {"LaunchExecutable", "FortniteGame/Binaries/Win64/FortniteLauncher.exe"},
                                        {"AppName", "Fortnite"}};
    put_file(manifests / "4A1C8E9F0B2D4E6A.item", fortnite_item.dump(1, '\t'));
    // Queued for install: the launcher knows the title but not yet its folder.
    const nlohmann::ordered_json queued_item = {{"FormatVersion", 0}, {"DisplayName", "Rocket League"}, {"AppName", "Sugar"}};
    put_file(manifests / "7B3D5F1A2C4E6B8D.item", queued_item.dump(1, '\t'));
    put_file(manifests / "9C2E4A6B8D0F1A3C.item", "{\"FormatVersion\": 0, \"DisplayName\": ");
}

}  // namespace

void seed_games_machine(SimPc& pc) {
    seed_steam(pc);
    seed_epic(pc);
}

}  // namespace quarvel::platform::sim
