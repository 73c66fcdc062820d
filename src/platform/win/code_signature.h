#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quarvel::platform {

// The signer's display name on a file whose Authenticode signature is valid and
// chains to a trusted root (revocation checked); nothing otherwise.
std::optional<std::string> verified_code_signer(const std::filesystem::path& file);

}  // namespace quarvel::platform
