#include <windows.h>
#include <shobjidl.h>

#include "platform/app_identity.h"

namespace quarvel::platform {

void set_app_user_model_id(const std::string& id) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, id.c_str(), -1, nullptr, 0);
    if (size <= 1) return;
    std::wstring wide(static_cast<std::size_t>(size - 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, id.c_str(), -1, wide.data(), size);
    SetCurrentProcessExplicitAppUserModelID(wide.c_str());
}

}  // namespace quarvel::platform
