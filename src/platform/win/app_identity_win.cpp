#include <windows.h>
#include <shobjidl.h>

#include "platform/app_identity.h"
#include "platform/win/wide.h"

namespace quarvel::platform {

void set_app_user_model_id(const std::string& id) {
    if (id.empty()) return;
    SetCurrentProcessExplicitAppUserModelID(widen(id).c_str());
}

}  // namespace quarvel::platform
