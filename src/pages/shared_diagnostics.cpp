#include "pages/shared_diagnostics.h"

#include <any>
#include <memory>

#include "platform/platform.h"

namespace quarvel::pages {

namespace {

constexpr const char* SCAN_KEY = "scan";
constexpr const char* SFC_KEY = "sfc";

template <class Object, class Make>
Object& kept(shell::PageHost& host, const char* key, Make make) {
    std::any& slot = host.cache()[key];
    if (auto* held = std::any_cast<std::shared_ptr<Object>>(&slot)) return **held;
    auto object = make();
    Object& ref = *object;
    slot = std::move(object);
    return ref;
}

}  // namespace

diagnostics::SharedScan& shared_scan(shell::PageHost& host) {
    return kept<diagnostics::SharedScan>(host, SCAN_KEY, [&host] {
        // The scan's result belongs to every asker, not to the page on screen.
        auto runner = [&host](std::function<void(diagnostics::SharedScan::Results)> deliver) {
            host.bg_dashboard([] { return diagnostics::run_pc_scan(); },
                              [deliver = std::move(deliver)](std::optional<std::vector<diagnostics::ScanResult>> r) {
                                  deliver(std::move(r));
                              });
        };
        return std::make_shared<diagnostics::SharedScan>(runner, [] { return platform::now(); });
    });
}

diagnostics::SfcRun& sfc_run(shell::PageHost& host) {
    return kept<diagnostics::SfcRun>(host, SFC_KEY, [] { return std::make_shared<diagnostics::SfcRun>(); });
}

void warm_shared_scan(shell::PageHost& host) {
    shared_scan(host).with_results([](const diagnostics::SharedScan::Results&) {});
}

}  // namespace quarvel::pages
