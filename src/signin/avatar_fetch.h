#pragma once

// Fetching the signed-in user's avatar picture: an address that came from the
// provider's answer, fetched with care for what the network may do with it.

#include <cstddef>
#include <optional>
#include <string>

namespace quarvel::signin {

// A picture larger than any avatar the provider serves.
inline constexpr std::size_t AVATAR_BODY_LIMIT = 4u << 20;
inline constexpr int AVATAR_REDIRECT_LIMIT = 3;

// Whether the avatar may be fetched from `url`: https, or plain http to this
// machine's own loopback (the simulated provider).
bool avatar_address_allowed(const std::string& url);

// The body of a 200 answer, reached through at most AVATAR_REDIRECT_LIMIT
// redirects, every hop allowed as above, and no larger than AVATAR_BODY_LIMIT.
// Nothing otherwise, or on any failure.
std::optional<std::string> fetch_avatar_bytes(const std::string& url, double timeout_seconds);

}  // namespace quarvel::signin
