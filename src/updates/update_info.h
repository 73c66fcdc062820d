#pragma once

// What the maker's site says about the latest release: its optional JSON manifest
// and its download page, read leniently and merged into one update record; the
// rule that decides whether a release is newer than this program; the key that
// names a release for "dismissed" memory; the probe of the installer's size; the
// stamp of the running executable; and which addresses may be downloaded from.
// Nothing here throws: failures read as "nothing" for the document concerned.
// Every function blocks on the network; call them off the UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarvel::updates {

struct UpdateRecord {
    std::string version;                 // shown, never compared; leading "v"s removed
    std::optional<std::int64_t> build;   // the one number compared
    std::string notes;                   // on one line
    std::string url;                     // the installer (".exe" before any query), or ""
    std::string page;                    // where the release can be downloaded by hand, or ""
    std::string sha256;                  // the installer's expected digest as hex, or ""
    std::optional<std::uint64_t> size;   // the installer's size, when a check found it changed

    friend bool operator==(const UpdateRecord&, const UpdateRecord&) = default;
};

// ---------------------------------------------------------------- reading the documents

// The record a parsed version.json describes, or nothing when it names neither a
// version nor a build (or is not an object).
std::optional<UpdateRecord> normalize_update_manifest(const nlohmann::json& data);
// The record download.html carries in its marks, or nothing when it names neither
// a version, a build nor an installer link. Links resolve against base_url.
std::optional<UpdateRecord> parse_download_page(std::string_view markup, const std::string& base_url);
// A whole number, or a text holding one with blanks around it; anything else is none.
std::optional<std::int64_t> parse_build(const nlohmann::json& value);
std::optional<std::int64_t> parse_build(std::string_view text);

// HTML text with its character references replaced (&amp;, &#233;, &#xE9;, ...).
std::string html_unescape(std::string_view text);

// ---------------------------------------------------------------- rules

// The release's build is known and greater than this program's.
bool is_update_available(const UpdateRecord& record);
// "build-<n>", else "size-<bytes>" for a non-zero size, else "version-<text>".
std::string update_key(const UpdateRecord& record);
// https anywhere; http only on localhost or 127.0.0.1. User info and a port are
// looked past when the host is read, so neither can pass for it.
bool is_download_url_allowed(std::string_view url);
// The url names an installer: lower-cased and cut at its first "?", it ends in ".exe".
bool names_installer(std::string_view url);
// The host of an http(s) address, lower-cased, past user info and without its
// port; "" when the address has none or is not http(s).
std::string url_host(std::string_view url);
// The address with "_=<stamp>" added to its query, so no cache answers for it.
std::string with_cache_stamp(std::string_view url, std::int64_t stamp);

// ---------------------------------------------------------------- where and how to ask

struct UpdateUrls {
    std::string manifest;  // "" skips the manifest
    std::string page;
};

// The site's addresses; `--update-url=<address>` on localhost or 127.0.0.1 among
// args replaces them by that download page alone (any other host is ignored).
UpdateUrls update_urls(const std::vector<std::string>& args);
// The same for this process: its arguments as remember_update_arguments stored them,
// and the site set by use_update_site (the built-in one by default).
UpdateUrls update_urls();
void remember_update_arguments(std::vector<std::string> args);
// Where the site is: for the simulated PC, which serves one on loopback.
void use_update_site(UpdateUrls site);
// Whether `--keep-old-copy` was among the remembered arguments.
bool keep_old_copy();

// "Quarvel/<version>", the User-Agent of every update request.
std::string update_user_agent();

// The merged record of the manifest and the page (the manifest wins where it has a
// value; the page fills the gaps), or nothing when neither could be read. `url`
// replaces the manifest address when given.
std::optional<UpdateRecord> fetch_update_info(std::optional<std::string> url = std::nullopt, double timeout = 6.0);

// The installer's size in bytes by HEAD, or by the headers of a GET whose body is
// never read; nothing for a refused address, an error, or a size of 1,000,000
// bytes or less (an error page or a placeholder).
std::optional<std::uint64_t> installer_size(const std::string& url, double timeout = 6.0);

// "<modification time in Unix ns>:<size in bytes>" of the running executable,
// or "" when it cannot be examined.
std::string current_exe_stamp();

}  // namespace quarvel::updates
