#pragma once

// Small text helpers of the simulated tools.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/text.h"

namespace quarvel::platform::sim {

inline bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The single-quoted literals of a script, with doubled quotes undone.
inline std::vector<std::string> quoted_literals(const std::string& script) {
    std::vector<std::string> literals;
    for (std::size_t i = script.find('\''); i != std::string::npos; i = script.find('\'', i + 1)) {
        std::string literal;
        std::size_t j = i + 1;
        for (; j < script.size(); ++j) {
            if (script[j] != '\'') {
                literal.push_back(script[j]);
            } else if (j + 1 < script.size() && script[j + 1] == '\'') {
                literal.push_back('\'');
                ++j;
            } else {
                break;
            }
        }
        literals.push_back(std::move(literal));
        i = j;
    }
    return literals;
}

// What ConvertTo-Json -Compress prints for these records.
inline std::string as_json_output(const nlohmann::ordered_json& records) {
    if (records.empty()) return "";
    if (records.size() == 1) return records.front().dump() + "\n";
    return records.dump() + "\n";
}

}  // namespace quarvel::platform::sim
