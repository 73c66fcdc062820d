/*
 * Turns three build settings into the addresses and the publisher the update code asks for; an
 * undefined setting stops the build, while an empty one compiles.
 */
#include "app/product.h"

#if !defined(QUARVEL_UPDATE_SITE) || !defined(QUARVEL_UPDATE_INSTALLER_URL) || !defined(QUARVEL_UPDATE_PUBLISHER)
#error "the build sets QUARVEL_UPDATE_SITE, QUARVEL_UPDATE_INSTALLER_URL and QUARVEL_UPDATE_PUBLISHER"
#endif

namespace quarvel::config {

namespace {

std::string site() {
    // Drops every trailing slash, so "host//" gives "host/version.json" without a doubled slash.
    std::string address = QUARVEL_UPDATE_SITE;
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

}  // namespace

std::string update_manifest_url() { return site() + "/version.json"; }
std::string update_page_url() { return site() + "/download.html"; }
std::string update_installer_url() { return QUARVEL_UPDATE_INSTALLER_URL; }
std::string update_publisher() { return QUARVEL_UPDATE_PUBLISHER; }

}  // namespace quarvel::config
