// The program's own files as a crash, a user or another program may leave them:
// every loader must read any bytes as a record or as damaged, never crash.

#include "benchmark/benchmark_results.h"
#include "fuzz_pc.h"
#include "games/game_library.h"
#include "store/app_settings.h"
#include "store/json_file.h"

namespace {

void put(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarvel;
    auto& pc = fuzz::FuzzPc::get();
    const std::string text = fuzz::as_text(data, size);

    if (const auto json = store::parse_json_text(text)) (void)store::stored_text(*json);
    pc.store_file("settings.json", text);
    pc.store_file("applied.json", text);
    (void)store::load_prefs();
    (void)store::is_auto_admin_enabled();
    (void)store::load_applied();
    put(games::games_file(), text);
    (void)games::load_games();
    put(benchmark::data_file(), text);
    (void)benchmark::load_data();
    return 0;
}
