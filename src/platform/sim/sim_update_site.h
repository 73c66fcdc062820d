#pragma once

// The simulated PC's update site: a server on loopback that plays the maker's
// site, with its manifest (/version.json), its download page (/download.html)
// and the installer, sent at the pace of a real download. It can publish a
// tampered installer under the manifest's checksum, or a new file under an
// unchanged build. Starting it also puts the program's executable (and its
// uninstaller beside it, as an installed copy has) on the machine, so the
// executable has a stamp.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/loopback_server.h"

namespace quarvel::platform::sim {

class SimPc;

struct SimRelease {
    std::string version = "2.2";
    std::optional<std::int64_t> build = 2;  // none: a new file under an unchanged build
    std::string notes = "Faster PC scan, a new update banner and fixes for the Networking page.";
    std::size_t installer_bytes = 3 * 1024 * 1024 + 417 * 1024;
    bool tampered = false;   // the file served is not the one the manifest's checksum names
    bool manifest = true;    // false: /version.json is missing (404), the page alone tells
    bool checksum = true;    // false: the manifest names no checksum
    // How long the whole installer takes to arrive.
    std::chrono::milliseconds download_time{3000};
};

class SimUpdateSite {
public:
    enum class Document { Manifest, Page, Installer };

    // Nothing when no port could be had.
    static std::unique_ptr<SimUpdateSite> start(SimPc& pc, SimRelease release = {});
    ~SimUpdateSite();
    SimUpdateSite(const SimUpdateSite&) = delete;
    SimUpdateSite& operator=(const SimUpdateSite&) = delete;

    std::string manifest_url() const;
    std::string page_url() const;
    std::string installer_url() const;

    void publish(SimRelease release);
    SimRelease release();
    // Every document answers 503 while the site is down.
    void set_down(bool down);
    // The installer's bytes as the release publishes them (the untampered file).
    std::string installer();
    // GET requests that reached a document (HEAD requests not counted).
    int requests(Document document);

private:
    SimUpdateSite() = default;
    ServerAnswer serve(const ServerRequest& request);

    std::mutex mutex_;
    SimRelease release_;
    bool down_ = false;
    std::map<Document, int> requests_;
    std::unique_ptr<LoopbackServer> server_;
};

}  // namespace quarvel::platform::sim
