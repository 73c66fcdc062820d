// What the update site serves: version.json, download.html with its marks and
// links, and the addresses read from them, which decide what may be downloaded.

#include "fuzz_pc.h"
#include "store/json_file.h"
#include "updates/update_info.h"

namespace {

// Takes the records of both readers, the manifest's and the page's, so each address rule runs on
// whatever either of them lets through. The answers are dropped, since this target only looks for
// crashes.
void check_record(const quarvel::updates::UpdateRecord& record) {
    using namespace quarvel::updates;
    (void)is_update_available(record);
    (void)update_key(record);
    (void)is_download_url_allowed(record.url);
    (void)names_installer(record.url);
    (void)url_host(record.url);
    (void)with_cache_stamp(record.page, 1734567890);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarvel;
    const std::string text = fuzz::as_text(data, size);
    // The whole text serves as JSON further down, while its two halves serve as a page and that
    // page's own address.
    const auto [markup, base_url] = fuzz::split_at_nul(text);

    if (const auto manifest = store::parse_json_text(text)) {
        if (const auto record = updates::normalize_update_manifest(*manifest)) check_record(*record);
        (void)updates::parse_build(*manifest);
    }
    // An empty second half is replaced by a full https address, so the page reader still gets a
    // usable base.
    const std::string base = base_url.empty() ? "https://quarvel.app/download.html" : base_url;
    if (const auto record = updates::parse_download_page(markup, base)) check_record(*record);
    (void)updates::parse_build(std::string_view(text));
    (void)updates::html_unescape(text);
    (void)updates::is_download_url_allowed(text);
    (void)updates::url_host(text);
    return 0;
}
