#include "platform/loopback_listener.h"

#include <fcntl.h>

namespace quarvel::platform {

boost::system::error_code listen_on_loopback(boost::asio::ip::tcp::acceptor& acceptor,
                                             const boost::asio::ip::address& loopback, std::uint16_t port) {
    namespace asio = boost::asio;
    boost::system::error_code error;
    const asio::ip::tcp::endpoint endpoint(loopback, port);
    if (acceptor.open(endpoint.protocol(), error)) return error;
    ::fcntl(acceptor.native_handle(), F_SETFD, FD_CLOEXEC);
    // Lets a restarted program take its port back while old connections linger;
    // POSIX still refuses a second listener on the same port.
    if (acceptor.set_option(asio::socket_base::reuse_address(true), error)) return error;
    if (loopback.is_v6() && acceptor.set_option(asio::ip::v6_only(true), error)) return error;
    if (acceptor.bind(endpoint, error)) return error;
    acceptor.listen(asio::socket_base::max_listen_connections, error);
    return error;
}

}  // namespace quarvel::platform
