#pragma once

// A profile: the record keys of a set of applied changes, written by one machine's
// `tweaks export` and applied on another by `tweaks import`:
//
//   {
//     "program": "Quarvel",
//     "version": "2.1",
//     "tweaks": [
//       "tweak:disable_notifications",
//       "net:nagle"
//     ]
//   }
//
// A profile is the user's own file, edited by hand as often as not: reading it
// says exactly what is wrong and where, and never throws.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.h"

namespace quarvel::tweaks {

struct TweakProfile {
    std::string version;            // of the program that wrote it
    std::vector<std::string> keys;  // record keys, in the order written, without repeats
};

struct ProfileRead {
    bool ok = false;
    TweakProfile profile;
    // "<file>: line 3: ..." for text that is not JSON; otherwise what is missing
    // or of the wrong kind, named by its place in the file.
    std::string error;
    // Beside each key of the profile: the line it is written on (0 when unknown).
    std::vector<int> key_lines;
};

// Keys are taken as they are: whether the program knows them is the caller's
// question. A key listed twice counts once.
ProfileRead read_profile(const std::filesystem::path& file);
ProfileRead parse_profile(const std::string& text, const std::string& file_name);

// Written whole through a temporary file, so an interrupted export never leaves
// half a profile behind.
platform::Result write_profile(const std::filesystem::path& file, const TweakProfile& profile);

}  // namespace quarvel::tweaks
