// A saved benchmark result as the results file may hold it: the scores, the
// comparison of two runs and the texts shown for them.

#include "benchmark/benchmark_results.h"
#include "fuzz_pc.h"
#include "store/json_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarvel;
    const std::string text = fuzz::as_text(data, size);
    const auto [first, second] = fuzz::split_at_nul(text);
    const auto before = store::parse_json_text(first);
    const auto after = store::parse_json_text(second);
    if (!before) return 0;

    (void)benchmark::record_score(*before);
    (void)benchmark::overall_score(*before);
    (void)benchmark::metric_value(*before, "cpu_single");
    const auto rows = benchmark::compare(*before, after ? *after : *before);
    (void)benchmark::headline(rows);
    return 0;
}
