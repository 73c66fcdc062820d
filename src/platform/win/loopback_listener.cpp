#include "platform/loopback_listener.h"

#include <windows.h>

namespace quarvel::platform {

boost::system::error_code listen_on_loopback(boost::asio::ip::tcp::acceptor& acceptor,
                                             const boost::asio::ip::address& loopback, std::uint16_t port) {
    namespace asio = boost::asio;
    using exclusive_address_use = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
    boost::system::error_code error;
    const asio::ip::tcp::endpoint endpoint(loopback, port);
    if (acceptor.open(endpoint.protocol(), error)) return error;
    ::SetHandleInformation(reinterpret_cast<HANDLE>(static_cast<SOCKET>(acceptor.native_handle())), HANDLE_FLAG_INHERIT, 0);
    // Without it Windows lets another socket that asks for SO_REUSEADDR bind the
    // same port and take the connections meant for this one.
    if (acceptor.set_option(exclusive_address_use(true), error)) return error;
    if (loopback.is_v6() && acceptor.set_option(asio::ip::v6_only(true), error)) return error;
    if (acceptor.bind(endpoint, error)) return error;
    acceptor.listen(asio::socket_base::max_listen_connections, error);
    return error;
}

}  // namespace quarvel::platform
