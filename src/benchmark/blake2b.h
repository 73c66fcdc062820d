#pragma once

// BLAKE2b (RFC 7693), unkeyed, with a digest of 1 to 64 bytes. The game test hashes
// with it so its frame cost includes a modern hash beside the floating-point loop.

#include <cstdint>
#include <span>
#include <vector>

namespace quarvel::benchmark {

// Throws std::invalid_argument for a digest size outside 1..64.
std::vector<std::uint8_t> blake2b(std::span<const std::uint8_t> data, std::size_t digest_size);

}  // namespace quarvel::benchmark
