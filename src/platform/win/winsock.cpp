#include <winsock2.h>

#include "platform/win/winsock.h"

namespace quarvel::platform {

bool winsock_started() {
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

}  // namespace quarvel::platform
