#pragma once

// Windows refuses to move a file over another, or away, while some program has
// either open without sharing its deletion: an antivirus scanner, the search
// indexer or a backup tool looking at a file that just changed, or a reader of our
// own. Such a hold passes within moments, so a replace is tried again with growing
// pauses for a bounded time before it counts as failed. Elsewhere the first try
// answers and nothing waits.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/result.h"

namespace quarvel::platform {

inline constexpr std::chrono::milliseconds REPLACE_PATIENCE{1000};

// Calls `attempt` (true: done) until it succeeds, or `held` (asked after a failed
// attempt) says the refusal is not a passing hold, or `patience` has gone by.
template <class Attempt, class Held>
bool replace_with_patience(Attempt attempt, Held held, std::chrono::milliseconds patience = REPLACE_PATIENCE) {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    std::chrono::microseconds pause(100);
    while (true) {
        if (attempt()) return true;
        if (!held() || std::chrono::steady_clock::now() >= give_up) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
    }
}

// std::filesystem::rename with that patience, for the simulated PC's real files. The
// library names no sharing violation of its own: a refusal while `from` is still
// there may be a passing hold.
inline Result rename_with_patience(const std::filesystem::path& from, const std::filesystem::path& to,
                                   std::chrono::milliseconds patience = REPLACE_PATIENCE) {
    std::error_code error;
    const bool moved = replace_with_patience(
        [&] {
            error.clear();
            std::filesystem::rename(from, to, error);
            return !error;
        },
        [&] {
            std::error_code ignored;
            return std::filesystem::exists(from, ignored);
        },
        patience);
    if (moved) return {true, ""};
    return {false, error.message()};
}

}  // namespace quarvel::platform
