#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/tcp_probe.h"
#include "platform/win/winsock.h"

namespace quarvel::platform {

bool native_tcp_connect(const std::string& ipv4, std::uint16_t port, std::chrono::milliseconds timeout) {
    if (!winsock_started()) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, ipv4.c_str(), &address.sin_addr) != 1) return false;
    SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return false;
    u_long non_blocking = 1;
    bool connected = false;
    if (ioctlsocket(s, FIONBIO, &non_blocking) == 0) {
        connected = connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (!connected && WSAGetLastError() == WSAEWOULDBLOCK) {
            fd_set writable;
            fd_set failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(s, &writable);
            FD_SET(s, &failed);
            timeval wait{static_cast<long>(timeout.count() / 1000), static_cast<long>(timeout.count() % 1000) * 1000};
            connected = select(0, nullptr, &writable, &failed, &wait) == 1 && FD_ISSET(s, &writable);
        }
    }
    closesocket(s);
    return connected;
}

}  // namespace quarvel::platform
