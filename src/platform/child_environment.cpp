#include "platform/child_environment.h"

namespace quarvel::platform {

std::string child_environment_error(const ChildEnvironment& environment) {
    for (const auto& variable : environment) {
        if (variable.name.empty() || variable.name.find_first_of(std::string("=\0", 2)) != std::string::npos) {
            return "The environment variable name \"" + variable.name + "\" is not valid.";
        }
        if (variable.value.find('\0') != std::string::npos) {
            return "The environment variable " + variable.name + " holds a NUL character.";
        }
    }
    return "";
}

}  // namespace quarvel::platform
