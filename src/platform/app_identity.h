#pragma once

// The process's own identity in the Windows taskbar: with an explicit application
// user model id the program gets a taskbar group and icon of its own instead of
// being grouped under whatever started it.

#include <string>

namespace quarvel::platform {

// Sets the id for this process; call before the first window exists. Does nothing
// off Windows and never fails (a refusal leaves the default grouping).
void set_app_user_model_id(const std::string& id);

}  // namespace quarvel::platform
