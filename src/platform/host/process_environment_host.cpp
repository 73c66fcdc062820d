#include <cstdlib>

#include "platform/process_environment.h"

namespace quarvel::platform {

std::vector<std::string> process_arguments(int argc, char** argv) { return {argv, argv + argc}; }

void set_environment_variable(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace quarvel::platform
