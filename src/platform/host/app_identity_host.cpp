#include "platform/app_identity.h"

namespace quarvel::platform {

// Only the Windows taskbar groups windows by an application id.
void set_app_user_model_id(const std::string&) {}

}  // namespace quarvel::platform
