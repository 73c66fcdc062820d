#pragma once

// The values the Discord sign-in is registered with. The application must be
// registered with Discord as a public client (no secret) whose redirect address
// is exactly the one discord_redirect_uri gives for DISCORD_CALLBACK_PORT.

#include <cstdint>
#include <string>

namespace quarvel::signin {

inline constexpr std::uint16_t DISCORD_CALLBACK_PORT = 8462;
inline constexpr const char* DISCORD_SCOPES = "identify";

// Discord's public hosts.
inline constexpr const char* DISCORD_API_HOST = "https://discord.com";
inline constexpr const char* DISCORD_IMAGE_HOST = "https://cdn.discordapp.com";

// The environment variable DISCORD_CLIENT_ID when it is set and not empty, else
// the id the program was built with.
std::string discord_client_id();

// "http://localhost:<port>/callback"
std::string discord_redirect_uri(std::uint16_t port = DISCORD_CALLBACK_PORT);

}  // namespace quarvel::signin
