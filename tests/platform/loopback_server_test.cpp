// The loopback server under real connections: what a browser does to it, and
// what another program on the machine may try.

#include <utility>  // Boost 1.74's Asio needs it first under C++20

#include <boost/asio.hpp>
#include <gtest/gtest.h>

#include "platform/http_client.h"
#include "platform/loopback_server.h"
#include "platform/native.h"

namespace quarvel::platform {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

class LoopbackServerTest : public ::testing::Test {
protected:
    static std::shared_ptr<System> network_system() {
        auto system = std::make_shared<System>();
        system->http = make_native_http();
        return system;
    }

    std::unique_ptr<LoopbackServer> serve() {
        std::string error;
        auto server = LoopbackServer::start(
            0,
            [](const ServerRequest& request) {
                return ServerAnswer{200, {{"Content-Type", "text/plain"}}, "answered " + request.path,
                                    request.path == "/last"};
            },
            error);
        EXPECT_TRUE(server) << error;
        return server;
    }

    ScopedSystem guard_{network_system()};
    asio::io_context io_;
};

TEST_F(LoopbackServerTest, AnIdleConnectionDoesNotHoldUpTheNextRequest) {
    auto server = serve();
    // A browser's speculative connection: opened, never used.
    tcp::socket idle(io_);
    idle.connect(tcp::endpoint(asio::ip::address_v4::loopback(), server->port()));

    const HttpResponse response = http_get(server->base_url() + "/callback");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "answered /callback");
}

TEST_F(LoopbackServerTest, TheLastAnswerIsDeliveredAndThenNothingAnswers) {
    auto server = serve();
    tcp::socket idle(io_);
    idle.connect(tcp::endpoint(asio::ip::address_v4::loopback(), server->port()));

    EXPECT_EQ(http_get(server->base_url() + "/favicon.ico").body, "answered /favicon.ico");
    EXPECT_EQ(http_get(server->base_url() + "/last").body, "answered /last");
    EXPECT_FALSE(http_get(server->base_url() + "/again").received());
    EXPECT_FALSE(loopback_port_answers(server->port()));

    // The idle connection was let go rather than kept open.
    char byte = 0;
    boost::system::error_code closed;
    idle.read_some(asio::buffer(&byte, 1), closed);
    EXPECT_TRUE(closed);
}

TEST_F(LoopbackServerTest, NoOtherSocketCanTakeItsPort) {
    auto server = serve();
    ASSERT_TRUE(loopback_port_answers(server->port()));

    // What a program that wants the redirect would try: share the port.
    tcp::acceptor intruder(io_);
    boost::system::error_code error;
    intruder.open(tcp::v4(), error);
    intruder.set_option(asio::socket_base::reuse_address(true), error);
    intruder.bind(tcp::endpoint(asio::ip::address_v4::loopback(), server->port()), error);
    EXPECT_TRUE(error) << "a second socket was bound to the server's port";

    std::string text;
    EXPECT_FALSE(LoopbackServer::start(server->port(), [](const ServerRequest&) { return ServerAnswer{}; }, text));
    EXPECT_FALSE(text.empty());
}

// "localhost" in the redirect may reach [::1] as well: the server listens
// there too, and a program already listening there keeps it from starting.
TEST_F(LoopbackServerTest, TheSamePortOnIpv6LoopbackIsTheServersOrItDoesNotStart) {
    tcp::acceptor squatter(io_);
    boost::system::error_code error;
    squatter.open(tcp::v6(), error);
    if (!error) squatter.set_option(asio::ip::v6_only(true), error);
    if (!error) squatter.bind(tcp::endpoint(asio::ip::address_v6::loopback(), 0), error);
    if (!error) squatter.listen(asio::socket_base::max_listen_connections, error);
    if (error) GTEST_SKIP() << "no IPv6 loopback here: " << error.message();
    const std::uint16_t taken = squatter.local_endpoint().port();

    std::string text;
    EXPECT_FALSE(LoopbackServer::start(taken, [](const ServerRequest&) { return ServerAnswer{}; }, text));
    EXPECT_FALSE(text.empty());
    EXPECT_FALSE(loopback_port_answers(taken)) << "nothing is left listening on 127.0.0.1";
    squatter.close();

    auto server = serve();
    tcp::socket client(io_);
    client.connect(tcp::endpoint(asio::ip::address_v6::loopback(), server->port()), error);
    EXPECT_FALSE(error) << error.message();
}

}  // namespace
}  // namespace quarvel::platform
