#include "signin/discord_config.h"

#include <cstdlib>

#ifndef QUARVEL_DISCORD_CLIENT_ID
#error "the build sets QUARVEL_DISCORD_CLIENT_ID"
#endif

namespace quarvel::signin {

std::string discord_client_id() {
    if (const char* value = std::getenv("DISCORD_CLIENT_ID"); value && *value) return value;
    return QUARVEL_DISCORD_CLIENT_ID;
}

std::string discord_redirect_uri(std::uint16_t port) { return "http://localhost:" + std::to_string(port) + "/callback"; }

}  // namespace quarvel::signin
