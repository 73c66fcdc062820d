#pragma once

// A small HTTP server on the loopback interface (127.0.0.1 and [::1]): the sign-in
// redirect, the simulated remote parties and the test servers. Connections are
// served side by side, so an idle one (a browser's speculative connection) never
// holds up another, while the handler runs for one request at a time on the
// server's own thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/http.h"
#include "platform/http_client.h"

namespace quarvel::platform {

struct ServerRequest {
    std::string method;
    std::string path;   // the target without its query
    FormFields query;   // decoded
    HttpHeaders headers;
    std::string body;

    std::optional<std::string> header(std::string_view name) const;
};

struct ServerAnswer {
    int status = 200;
    HttpHeaders headers;  // Content-Length and Connection are set by the server
    std::string body;
    bool last = false;    // stop serving once this answer is sent
    // Sent in pieces of this many bytes, `piece_pause` apart, as over a slow link
    // (0: all at once). A server that stops ends such an answer early.
    std::size_t piece_size = 0;
    std::chrono::milliseconds piece_pause{0};
};

// Called on the server's thread. An exception becomes a bare 500 answer.
using ServerHandler = std::function<ServerAnswer(const ServerRequest&)>;

class LoopbackServer {
public:
    // Binds 127.0.0.1:port (0: any free port) and the same port on [::1] where
    // the system has IPv6, both for this process's use alone, and starts serving
    // on a background thread. Either address taken refuses the server. Nothing and the system's error text
    // when the port cannot be had.
    static std::unique_ptr<LoopbackServer> start(std::uint16_t port, ServerHandler handler, std::string& error);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string base_url() const;

    // Stops accepting and drops idle connections; an answer under way is still
    // sent. Called from the handler it returns at once; from any other thread it
    // waits until the server's thread has ended and the port is free.
    void stop();

    struct State;

private:
    LoopbackServer(std::shared_ptr<State> state, std::uint16_t port);

    std::shared_ptr<State> state_;
    std::uint16_t port_;
    std::thread thread_;
    std::mutex stop_mutex_;
};

// True when something accepts TCP connections on 127.0.0.1:port.
bool loopback_port_answers(std::uint16_t port);

}  // namespace quarvel::platform
