/*
 * Checks how a release description is read, from the parsing of a manifest or a download page up
 * to the merged record that fetch_update_info returns. The first half feeds text straight into the
 * parsers and the address rules; the Fetching tests then put a simulated site behind them and
 * follow which documents are requested. The manifest is read first, the page fills what it leaves
 * open, and relative links are resolved against the document they came from. The site addresses
 * are shared state that the fixture sets and restores around each test.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/product.h"
#include "updates/update_info.h"
#include "update_test_support.h"

namespace quarvel::updates {
namespace {

using nlohmann::json;
using testing::SiteAnswer;
using testing::SimulatedWeb;

// An empty expected value means that the document describes no release, which is different from a
// record with empty fields. The name becomes part of the test's name, so it may hold only letters,
// digits and underscores.
struct ManifestCase {
    const char* name;
    const char* document;
    std::optional<UpdateRecord> expected;
};

class ManifestReading : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestReading, IsLenientAboutKeysAndStrictAboutWhatMakesARelease) {
    const auto& c = GetParam();
    EXPECT_EQ(normalize_update_manifest(json::parse(c.document)), c.expected);
}

// A build or a version makes a release; notes alone don't. The fields may sit in an inner object,
// a leading v is dropped, and an empty or null value passes the turn to the next known key: with
// "version" empty, "tag" gives 2.3. An address that isn't an .exe moves to the page field, unless
// a page is given. Items of a notes list are joined with a middle dot and blank ones left out. A
// build of the wrong type is ignored, so true beside version "2" still leaves a release.
INSTANTIATE_TEST_SUITE_P(
    Documents, ManifestReading,
    ::testing::Values(
        ManifestCase{"inner_object_and_text_build", R"({"quarvel": {"version": "v2.2", "build": "7"}})",
                     UpdateRecord{.version = "2.2", .build = 7}},
        ManifestCase{"version_alone", R"({"latest": "2.5"})", UpdateRecord{.version = "2.5"}},
        ManifestCase{"notes_list", R"({"version": "2.2", "notes": ["Faster scan", " ", "Fixes"]})",
                     UpdateRecord{.version = "2.2", .notes = "Faster scan  \xC2\xB7  Fixes"}},
        ManifestCase{"notes_on_one_line", R"({"build": 4, "changelog": "  New\n\tbanner   today "})",
                     UpdateRecord{.build = 4, .notes = "New banner today"}},
        ManifestCase{"zip_is_a_page", R"({"build": 3, "url": "files/setup.zip"})",
                     UpdateRecord{.build = 3, .page = "files/setup.zip"}},
        ManifestCase{"zip_leaves_a_given_page", R"({"build": 3, "url": "a.zip", "page": "p.html"})",
                     UpdateRecord{.build = 3, .page = "p.html"}},
        ManifestCase{"exe_before_query_kept", R"({"build": 3, "url": "files/Quarvel-Setup.EXE?x=1"})",
                     UpdateRecord{.build = 3, .url = "files/Quarvel-Setup.EXE?x=1"}},
        ManifestCase{"empty_values_skipped", R"({"version": "", "tag": "2.3", "build": null, "build_number": 9})",
                     UpdateRecord{.version = "2.3", .build = 9}},
        ManifestCase{"other_keys", R"({"app": {"tag_name": "V3.0", "download_url": "https://x/Q.exe",
                      "html_url": "https://x/r", "checksum": "AB12"}})",
                     UpdateRecord{.version = "3.0", .url = "https://x/Q.exe", .page = "https://x/r", .sha256 = "AB12"}},
        ManifestCase{"build_zero", R"({"build": 0})", UpdateRecord{.build = 0}},
        ManifestCase{"notes_alone", R"({"notes": "x"})", std::nullopt},
        ManifestCase{"list", R"([])", std::nullopt},
        ManifestCase{"text", R"("2.2")", std::nullopt},
        ManifestCase{"build_with_letters", R"({"build": "12a"})", std::nullopt},
        ManifestCase{"build_of_another_type", R"({"build": true, "version": "2"})", UpdateRecord{.version = "2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A build may come as text or as a number. Text is trimmed and must then be one whole number, so "
// 12 " gives 12 and "1 2" gives nothing.
TEST(BuildRule, ComparesOnlyTheBuildNumber) {
    EXPECT_EQ(parse_build(json(" 12 ")), 12);
    EXPECT_EQ(parse_build(json("-3")), -3);
    EXPECT_EQ(parse_build(json("1 2")), std::nullopt);
    EXPECT_EQ(parse_build(json(12)), 12);
    // A floating-point value counts when it has no fraction: 7.0 is build 7, 7.5 is none.
    EXPECT_EQ(parse_build(json(7.0)), 7);
    EXPECT_EQ(parse_build(json(7.5)), std::nullopt);
    // The range has to be checked before the conversion, since turning a double that doesn't fit
    // into an integer is undefined in C++. Both 1e36 and -1e19 lie outside 64 bits, whose lower
    // end is about -9.2e18.
    EXPECT_EQ(parse_build(json(1e36)), std::nullopt) << "past the range of a build number";
    EXPECT_EQ(parse_build(json(-1e19)), std::nullopt);
    EXPECT_EQ(parse_build(json::array()), std::nullopt);

    EXPECT_TRUE(is_update_available({.build = config::APP_BUILD + 1}));
    EXPECT_FALSE(is_update_available({.build = config::APP_BUILD}));
    // Zero is a valid build that is simply lower than this one, not a sign for unknown.
    EXPECT_FALSE(is_update_available({.build = 0}));
    EXPECT_FALSE(is_update_available({.version = "99.0"}));  // the version text is never compared
}

// The key names a release in stored dismissals and in temporary file names, so a change of its
// form would make a stored dismissal miss its release.
TEST(ReleaseKey, PrefersBuildThenSizeThenVersion) {
    EXPECT_EQ(update_key({.build = 7, .size = 5}), "build-7");
    EXPECT_EQ(update_key({.version = "2.2", .size = 52428800}), "size-52428800");
    // A size of 0 counts as unknown and falls through to the version. Otherwise all releases
    // without a known size would share the key size-0.
    EXPECT_EQ(update_key({.version = "2.2", .size = 0}), "version-2.2");
    EXPECT_EQ(update_key({.version = "2.2"}), "version-2.2");
    // Even an empty record gives a key, with nothing after the dash, so callers always get text.
    EXPECT_EQ(update_key({}), "version-");
}

struct PageCase {
    const char* name;
    const char* markup;
    std::optional<UpdateRecord> expected;
};

class PageReading : public ::testing::TestWithParam<PageCase> {};

// The page lies in a subfolder so that resolving shows: files/Quarvel-Setup.exe becomes
// /get/files/Quarvel-Setup.exe and not /files/Quarvel-Setup.exe.
constexpr const char* PAGE = "https://site.test/get/download.html";

TEST_P(PageReading, FindsTheMarksOnlyInTheirForms) {
    EXPECT_EQ(parse_download_page(GetParam().markup, PAGE), GetParam().expected);
}

// A meta mark counts only when content directly follows name; tag case, quote style and spaces
// around the equals sign don't matter. Entities are decoded and line breaks shrink to one space,
// so &amp;#33; ends as an exclamation mark. A heading must consist of the name and a version with
// a dot once its tags are removed, and the first one that fits wins, unless a version mark is
// present. The link must end in the installer's own name, which is why /old.exe is passed over.
// Notes alone make no release.
INSTANTIATE_TEST_SUITE_P(
    Pages, PageReading,
    ::testing::Values(
        PageCase{"build_meta_alone", R"(<meta name="quarvel-build" content="5">)",
                 UpdateRecord{.build = 5, .page = PAGE}},
        PageCase{"all_marks", R"(<META  Name = 'quarvel-version'  CONTENT = ' v2.4 '>
                  <meta name="quarvel-notes" content="Fish &amp; chips&#33;
                    and more">
                  <meta name="quarvel-build" content=" 8 ">)",
                 UpdateRecord{.version = "2.4", .build = 8, .notes = "Fish & chips! and more", .page = PAGE}},
        PageCase{"content_before_name", R"(<meta content="5" name="quarvel-build">)", std::nullopt},
        PageCase{"attribute_between", R"(<meta name="quarvel-build" id="b" content="5">)", std::nullopt},
        PageCase{"heading_with_tags", R"(<h2 class="t">Quarvel <span>v2.3</span></h2>)",
                 UpdateRecord{.version = "2.3", .page = PAGE}},
        PageCase{"heading_without_dot", R"(<h1>Quarvel 2</h1>)", std::nullopt},
        PageCase{"heading_not_whole", R"(<h1>About Quarvel 2.3</h1>)", std::nullopt},
        PageCase{"first_matching_heading", R"(<h1>News</h1><h3>quarvel  V2.10.1</h3><h3>Quarvel 1.0</h3>)",
                 UpdateRecord{.version = "2.10.1", .page = PAGE}},
        PageCase{"meta_version_wins", R"(<meta name="quarvel-version" content="2.6"><h1>Quarvel 2.3</h1>)",
                 UpdateRecord{.version = "2.6", .page = PAGE}},
        PageCase{"relative_link", R"(<a class="x" href="files/Quarvel-Setup.exe">Get</a>)",
                 UpdateRecord{.url = "https://site.test/get/files/Quarvel-Setup.exe", .page = PAGE}},
        PageCase{"first_matching_link",
                 R"(<a href='/old.exe'>x</a> <a href='https://cdn.test/v2/quarvel-setup.EXE?a=1&amp;b=2'>y</a>)",
                 UpdateRecord{.url = "https://cdn.test/v2/quarvel-setup.EXE?a=1&b=2", .page = PAGE}},
        PageCase{"notes_alone", R"(<meta name="quarvel-notes" content="Only words">)", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Addresses, OnlyHttpsOrLoopbackHttpMayBeDownloadedFrom) {
    struct Case {
        const char* url;
        bool allowed;
    };
    for (const Case& c : {Case{"https://quarvel.app/Quarvel-Setup.exe", true},
                          Case{"  HTTPS://cdn.example/x.exe ", true},
                          Case{"http://localhost:8080/x.exe", true},
                          Case{"http://127.0.0.1/x.exe", true},
                          Case{"http://user:pw@localhost/x.exe", true},
                          Case{"http://example.com/x.exe", false},
                          Case{"http://localhost.evil.com/x.exe", false},
                          Case{"http://127.0.0.1@evil.com/x.exe", false},
                          Case{"http://127.0.0.1:80@evil.com/x.exe", false},
                          Case{"http://evil.com#@127.0.0.1/", false},
                          Case{"http://localhost\\@evil.com/", false},
                          Case{"http://[::1]/x.exe", false},
                          Case{"https:///x.exe", false},
                          Case{"ftp://localhost/x.exe", false},
                          Case{"files/Quarvel-Setup.exe", false},
                          Case{"", false}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(is_download_url_allowed(c.url), c.allowed);
    }
    // The user name, password and port are left out and the host is put in lower case, so the
    // result can be compared directly with a fixed name.
    EXPECT_EQ(url_host("http://a:b@Host.Test:81/p"), "host.test");
}

TEST(Addresses, CacheStampJoinsAnExistingQuery) {
    EXPECT_EQ(with_cache_stamp("https://s/version.json", 5), "https://s/version.json?_=5");
    EXPECT_EQ(with_cache_stamp("https://s/v.json?channel=beta", 5), "https://s/v.json?channel=beta&_=5");
    // The stamp goes before the fragment, because the part after # isn't sent to the server and a
    // stamp there would not get past a cache.
    EXPECT_EQ(with_cache_stamp("https://s/d.html#top", 5), "https://s/d.html?_=5#top");
}

TEST(Addresses, AnUpdateUrlArgumentCountsOnlyOnThisPc) {
    const UpdateUrls site = update_urls(std::vector<std::string>{"quarvel"});
    EXPECT_EQ(site.manifest, config::update_manifest_url());
    EXPECT_EQ(site.page, config::update_page_url());
    // A local address replaces the page and empties the manifest address, so the real manifest
    // can't mix its fields into a local test.
    const UpdateUrls local = update_urls(std::vector<std::string>{"quarvel", "--update-url=http://127.0.0.1:9/d.html"});
    EXPECT_EQ(local.manifest, "");
    EXPECT_EQ(local.page, "http://127.0.0.1:9/d.html");
    // An address that isn't allowed is dropped as if the argument were absent. The first one shows
    // that this rule is narrower than the one for downloads: https alone isn't enough here, the
    // host has to be this PC.
    for (const char* other : {"--update-url=https://evil.test/d.html", "--update-url=http://localhost.evil.com/",
                              "--update-url=http://127.0.0.1@evil.com/"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(update_urls(std::vector<std::string>{"quarvel", other}).page, config::update_page_url());
    }
}

// ---------------------------------------------------------------- fetching

class Fetching : public ::testing::Test {
protected:
    // Both addresses are set before each test. An address for which a test registers no answer
    // must not be needed by the fetch it makes.
    void SetUp() override { use_update_site({MANIFEST, PAGE_URL}); }
    // Puts the product's addresses back, since they are kept outside the fixture and the test on
    // arguments expects the normal ones.
    void TearDown() override { use_update_site({config::update_manifest_url(), config::update_page_url()}); }

    static constexpr const char* MANIFEST = "https://site.test/version.json";
    static constexpr const char* PAGE_URL = "https://site.test/download.html";
    SimulatedWeb web;
};

TEST_F(Fetching, AManifestWithAnInstallerNeedsNoPage) {
    web.site->answer(MANIFEST, {.body = R"({"build": 2, "url": "files/Quarvel-Setup.exe", "sha256": "ab"})"});
    const auto record = fetch_update_info();
    ASSERT_TRUE(record);
    // The relative address was resolved against the manifest's own address.
    EXPECT_EQ(record->url, "https://site.test/files/Quarvel-Setup.exe");
    EXPECT_EQ(web.site->count(PAGE_URL), 0);
    const auto requests = web.site->requests();
    ASSERT_EQ(requests.size(), 1u);
    // The cache stamp is a changing number, so just its start is checked. Together with the
    // no-cache header it keeps an old copy of the manifest from hiding a new release.
    EXPECT_NE(requests[0].url.find("?_="), std::string::npos);
    auto header = [&](const char* name) {
        for (const auto& [key, value] : requests[0].headers) {
            if (key == name) return value;
        }
        return std::string();
    };
    EXPECT_EQ(header("Cache-Control"), "no-cache");
    EXPECT_EQ(header("User-Agent"), "Quarvel/" + std::string(config::APP_VERSION));
}

TEST_F(Fetching, ThePageFillsTheManifestsGapsAndNeverOverridesIt) {
    // The manifest has a build and notes but no installer address, and that gap is what makes the
    // fetch go on to the page.
    web.site->answer(MANIFEST, {.body = R"({"build": 2, "notes": "From the manifest"})"});
    web.site->answer(PAGE_URL, {.body = R"(<meta name="quarvel-version" content="2.2">
        <meta name="quarvel-build" content="9"><meta name="quarvel-notes" content="From the page">
        <a href="Quarvel-Setup.exe">x</a>)"});
    const auto record = fetch_update_info();
    ASSERT_TRUE(record);
    // Build 2 and the manifest's notes stand against the page's 9 and its own notes; the version
    // and the link come from the page because the manifest had none.
    EXPECT_EQ(*record, (UpdateRecord{.version = "2.2", .build = 2, .notes = "From the manifest",
                                     .url = "https://site.test/Quarvel-Setup.exe", .page = PAGE_URL}));
}

TEST_F(Fetching, FallsBackToThePageAndGivesNothingOnlyWhenNeitherCouldBeRead) {
    // A manifest that isn't JSON is treated like one that couldn't be read, so the parse error
    // must not leave the fetch.
    web.site->answer(MANIFEST, {.body = "<html>not json</html>"});
    web.site->answer(PAGE_URL, {.body = R"(<h1>Quarvel v2.3</h1>)"});
    EXPECT_EQ(fetch_update_info(), (UpdateRecord{.version = "2.3", .page = PAGE_URL}));

    // A page that says nothing still counts as read: an empty record pointing at it.
    web.site->answer(PAGE_URL, {.body = "<p>Soon.</p>"});
    // The manifest is still unreadable here, so this empty record rests on the page alone. It
    // differs from no record, which would be reported as an error.
    EXPECT_EQ(fetch_update_info(), (UpdateRecord{.page = PAGE_URL}));

    web.site->answer(PAGE_URL, {.status = 503, .body = "busy"});
    EXPECT_EQ(fetch_update_info(), std::nullopt);

    // An unreachable page with a readable manifest still gives the manifest's record.
    web.site->answer(MANIFEST, {.body = R"({"version": "2.4"})"});
    // The page still answers 503 from the step before. The record therefore has no page address:
    // that field is filled when the page was really read.
    EXPECT_EQ(fetch_update_info(), (UpdateRecord{.version = "2.4"}));
}

TEST_F(Fetching, RedirectsOnlyToAllowedAddresses) {
    web.site->answer(MANIFEST, {.status = 302, .headers = {{"Location", "http://elsewhere.test/version.json"}}});
    web.site->answer("http://elsewhere.test/version.json", {.body = R"({"build": 5})"});
    // The page is made to fail as well, so the refused redirect can't be covered up by the
    // fallback.
    web.site->answer(PAGE_URL, {.status = 404});
    EXPECT_EQ(fetch_update_info(), std::nullopt);
    EXPECT_EQ(web.site->count("http://elsewhere.test/version.json"), 0);

    // The same redirect to another host works over https: the target is judged by the address
    // rule, not by whether the host stays the same.
    web.site->answer(MANIFEST, {.status = 302, .headers = {{"Location", "https://mirror.test/version.json"}}});
    web.site->answer("https://mirror.test/version.json", {.body = R"({"build": 5})"});
    ASSERT_TRUE(fetch_update_info());
    // This is a second complete fetch, not the stored result of the line above.
    EXPECT_EQ(fetch_update_info()->build, 5);
}

TEST_F(Fetching, InstallerSizeFromHeadOrFromTheHeadersOfAnUnreadGet) {
    const std::string big = "https://site.test/big.exe";
    // The body is empty and only the announced length is large, so the size has to come from the
    // headers.
    web.site->answer(big, {.body = "", .announce = 52'428'800});
    EXPECT_EQ(installer_size(big), 52'428'800u);

    // A server without a length on HEAD: the GET's headers tell, and its body is never read.
    struct NoHeadLength final : platform::Http {
        // Counts how often a body would have been handed over. It has to stay at 0, or asking for
        // the size would begin to download the installer.
        int bodies_read = 0;
        platform::HttpResponse exchange(const platform::HttpRequest& request,
                                        const platform::HttpReceiver& receiver) override {
            platform::HttpResponse response;
            response.status = 200;
            // The length is given for GET alone, which forces the second request after a HEAD that
            // tells nothing.
            if (request.method == "GET") response.headers = {{"Content-Length", "3000000"}};
            // A receiver that returns false from on_head ends the exchange here, before the body.
            // That is how installer_size can read the headers of a GET and leave the rest.
            if (receiver.on_head && !receiver.on_head(response.status, response.headers)) return response;
            if (request.method == "GET" && receiver.on_body) {
                ++bodies_read;
                receiver.on_body("MZ");
            }
            return response;
        }
    };
    // The test keeps its own pointer to the server, so the counter can be read after the call.
    auto server = std::make_shared<NoHeadLength>();
    auto system = web.pc->system();
    system->http = server;
    {
        // The replacement server is in force for this block only. The checks after it go to the
        // simulated site again.
        platform::ScopedSystem guard(system);
        EXPECT_EQ(installer_size(big), 3'000'000u);
        EXPECT_EQ(server->bodies_read, 0);
    }

    // A length of 900,000 is taken as too small for an installer, while 3,000,000 was accepted
    // above. A short answer such as an error page thus doesn't become the size of a release.
    web.site->answer(big, {.body = "", .announce = 900'000});
    EXPECT_EQ(installer_size(big), std::nullopt);
    // The length would be plausible, so it is the status that rules it out.
    web.site->answer(big, {.status = 404, .body = "", .announce = 5'000'000});
    EXPECT_EQ(installer_size(big), std::nullopt);
    const auto before = web.site->requests().size();
    EXPECT_EQ(installer_size("http://elsewhere.test/big.exe"), std::nullopt);
    EXPECT_EQ(web.site->requests().size(), before);  // refused without a request
}

TEST_F(Fetching, ExecutableStampIsTimeAndSize) {
    // This must come before the file is written: a missing program gives an empty stamp and not an
    // error.
    EXPECT_EQ(current_exe_stamp(), "");  // nothing installed yet
    const auto exe = platform::own_executable();
    std::filesystem::create_directories(exe.parent_path());
    // Binary mode keeps the size at exactly the six bytes that are checked after the colon.
    std::ofstream(exe, std::ios::binary) << "MZ1234";
    const std::string stamp = current_exe_stamp();
    const auto colon = stamp.find(':');
    ASSERT_NE(colon, std::string::npos) << stamp;
    EXPECT_EQ(stamp.substr(colon + 1), "6");
    // The first part must count nanoseconds from the epoch of system_clock. File times can use
    // another epoch, so a stamp made from the raw value could be off by many years and would fail
    // the comparison below.
    const auto ns = std::stoll(stamp.substr(0, colon));
    const auto now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // The window is ten minutes either way, which leaves room for a slow run. The product is
    // 600,000,000,000 and needs 64 bits, hence the explicit type.
    EXPECT_LT(std::llabs(now_ns - ns), std::int64_t(600) * 1'000'000'000);
}

}  // namespace
}  // namespace quarvel::updates
