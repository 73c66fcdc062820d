#include "platform/sim/sim_update_site.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/crypto.h"
#include "platform/sim/sim_pc.h"

namespace quarvel::platform::sim {

namespace {

namespace fs = std::filesystem;

constexpr const char* MANIFEST_PATH = "/version.json";
constexpr const char* PAGE_PATH = "/download.html";
constexpr const char* INSTALLER_PATH = "/files/Quarvel-Setup.exe";
constexpr std::size_t PIECE = 64 * 1024;

// A file that passes for a Windows program: the DOS header and stub, then bytes
// that follow from the release, so each release has a digest of its own. Made a
// piece at a time, so the manifest's digest needs no copy of the whole file.
template <typename TakePiece>
void make_installer(const SimRelease& release, TakePiece&& take) {
    std::string piece = "MZ\x90";
    piece += std::string(0x3D, '\0');
    piece += "This program cannot be run in DOS mode.\r\r\n$";
    piece.resize(std::min(piece.size(), release.installer_bytes));
    std::uint64_t state = 0x9E3779B97F4A7C15ull ^ release.installer_bytes ^
                          static_cast<std::uint64_t>(release.build.value_or(0)) << 32;
    std::size_t made = 0;
    while (made < release.installer_bytes) {
        const std::size_t wanted = std::min(PIECE, release.installer_bytes - made);
        while (piece.size() < wanted) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            piece += static_cast<char>(state & 0xFF);
        }
        take(std::string_view(piece));
        made += piece.size();
        piece.clear();
    }
}

std::string installer_bytes(const SimRelease& release) {
    std::string bytes;
    bytes.reserve(release.installer_bytes);
    make_installer(release, [&bytes](std::string_view piece) { bytes += piece; });
    return bytes;
}

std::string installer_digest(const SimRelease& release) {
    auto hash = sha256_stream();
    make_installer(release, [&hash](std::string_view piece) { hash->update(piece); });
    return to_hex(hash->finish());
}

std::string tampered(std::string bytes) {
    for (std::size_t at = bytes.size() / 2; at < bytes.size() && at < bytes.size() / 2 + 4096; ++at) bytes[at] ^= 0x5A;
    return bytes;
}

std::string html_escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

ServerAnswer answer(int status, const char* type, std::string body) {
    return {status, {{"Content-Type", type}, {"Cache-Control", "no-store"}}, std::move(body)};
}

// The program's own files where an installed copy has them.
void install_program_files(SimPc& pc) {
    const fs::path exe = pc.system()->files->own_executable();
    std::error_code error;
    fs::create_directories(exe.parent_path(), error);
    for (const auto& [name, size] : {std::pair{"Quarvel.exe", 48'213'504u}, std::pair{"unins000.exe", 3'203'072u}}) {
        const fs::path file = exe.parent_path() / name;
        if (fs::exists(file, error)) continue;
        std::ofstream out(file, std::ios::binary);
        out << "MZ";
        out.seekp(size - 1);
        out.put('\0');
    }
}

}  // namespace

std::unique_ptr<SimUpdateSite> SimUpdateSite::start(SimPc& pc, SimRelease release) {
    std::unique_ptr<SimUpdateSite> site(new SimUpdateSite());
    site->release_ = std::move(release);
    std::string error;
    SimUpdateSite* self = site.get();
    site->server_ =
        LoopbackServer::start(0, [self](const ServerRequest& request) { return self->serve(request); }, error);
    if (!site->server_) return nullptr;
    install_program_files(pc);
    return site;
}

SimUpdateSite::~SimUpdateSite() {
    if (server_) server_->stop();
}

std::string SimUpdateSite::manifest_url() const { return server_->base_url() + MANIFEST_PATH; }
std::string SimUpdateSite::page_url() const { return server_->base_url() + PAGE_PATH; }
std::string SimUpdateSite::installer_url() const { return server_->base_url() + INSTALLER_PATH; }

void SimUpdateSite::publish(SimRelease release) {
    std::lock_guard lock(mutex_);
    release_ = std::move(release);
}

SimRelease SimUpdateSite::release() {
    std::lock_guard lock(mutex_);
    return release_;
}

void SimUpdateSite::set_down(bool down) {
    std::lock_guard lock(mutex_);
    down_ = down;
}

std::string SimUpdateSite::installer() { return installer_bytes(release()); }

int SimUpdateSite::requests(Document document) {
    std::lock_guard lock(mutex_);
    return requests_[document];
}

ServerAnswer SimUpdateSite::serve(const ServerRequest& request) {
    SimRelease release;
    {
        std::lock_guard lock(mutex_);
        if (down_) return answer(503, "text/html", "<h1>503 Service Unavailable</h1>");
        release = release_;
        const bool get = request.method == "GET";
        if (get && request.path == MANIFEST_PATH) ++requests_[Document::Manifest];
        if (get && request.path == PAGE_PATH) ++requests_[Document::Page];
        if (get && request.path == INSTALLER_PATH) ++requests_[Document::Installer];
    }
    if (request.path == MANIFEST_PATH && release.manifest) {
        nlohmann::ordered_json manifest{{"version", release.version}};
        if (release.build) manifest["build"] = *release.build;
        manifest["notes"] = release.notes;
        manifest["url"] = server_->base_url() + INSTALLER_PATH;
        manifest["page"] = server_->base_url() + PAGE_PATH;
        if (release.checksum) manifest["sha256"] = installer_digest(release);
        return answer(200, "application/json", manifest.dump(2));
    }
    if (request.path == PAGE_PATH) {
        std::string page = "<!doctype html>\n<html><head><meta charset=\"utf-8\">\n";
        page += "<meta name=\"quarvel-version\" content=\"" + html_escaped(release.version) + "\">\n";
        if (release.build) page += "<meta name=\"quarvel-build\" content=\"" + std::to_string(*release.build) + "\">\n";
        page += "<meta name=\"quarvel-notes\" content=\"" + html_escaped(release.notes) + "\">\n";
        page += "<title>Download Quarvel</title></head><body>\n<h1>Quarvel v" + html_escaped(release.version) + "</h1>\n";
        page += "<p><a class=\"button\" href=\"files/Quarvel-Setup.exe\">Download for Windows</a></p>\n</body></html>\n";
        return answer(200, "text/html; charset=utf-8", page);
    }
    if (request.path == INSTALLER_PATH) {
        std::string file = installer_bytes(release);
        ServerAnswer installer = answer(200, "application/octet-stream", release.tampered ? tampered(std::move(file)) : std::move(file));
        const auto pieces = std::max<std::size_t>(1, (release.installer_bytes + PIECE - 1) / PIECE);
        installer.piece_size = PIECE;
        installer.piece_pause = std::chrono::milliseconds(release.download_time.count() / static_cast<long>(pieces));
        return installer;
    }
    return answer(404, "text/html", "<h1>404 Not Found</h1>");
}

}  // namespace quarvel::platform::sim
