#pragma once

// How a loopback server takes its port: defined once per platform, because
// Windows needs the port claimed for exclusive use (otherwise another program
// may bind it too and receive the redirect) while POSIX never shares a listening
// port anyway.

#include <utility>  // Boost 1.74's Asio needs it included first under C++20

#include <cstdint>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>

namespace quarvel::platform {

// Opens, binds and listens on the loopback address (127.0.0.1 or [::1], the
// latter for IPv6 alone) at port (0: any free port). The socket is not inherited
// by child processes, so no console tool keeps the port open.
boost::system::error_code listen_on_loopback(boost::asio::ip::tcp::acceptor& acceptor,
                                             const boost::asio::ip::address& loopback, std::uint16_t port);

}  // namespace quarvel::platform
