#pragma once

#include <string>
#include <vector>

namespace quarvel::platform {

// The command line as UTF-8 texts, position 0 the program itself. On Windows
// it is read as UTF-16 from the system, since narrow argv is in the ANSI code page.
std::vector<std::string> process_arguments(int argc, char** argv);

// Sets a variable of this process's environment, inherited by every child.
void set_environment_variable(const std::string& name, const std::string& value);

}  // namespace quarvel::platform
