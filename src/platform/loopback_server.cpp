#include "platform/loopback_listener.h"  // Asio first: it needs <utility> ahead of it

#include "platform/loopback_server.h"
#include "platform/text.h"

#include <chrono>
#include <optional>
#include <set>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace quarvel::platform {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// An idle connection (a browser's preconnect) is dropped after this long; an
// answer that cannot be delivered in this time is given up.
constexpr std::chrono::seconds CONNECTION_IDLE_LIMIT{30};
constexpr std::uint64_t REQUEST_BODY_LIMIT = 1 << 20;

class Session;

}  // namespace

struct LoopbackServer::State {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    // The same port on [::1]: "localhost" may reach either address, and a
    // listener of another program there would receive what was meant for us.
    tcp::acceptor acceptor_v6{io};
    ServerHandler handler;
    std::set<std::shared_ptr<Session>> sessions;  // touched on the server's thread only
    bool stopping = false;

    void accept(tcp::acceptor& on);
    void stop_serving();
};

namespace {

ServerRequest to_server_request(const http::request<http::string_body>& message) {
    ServerRequest request;
    request.method = std::string(message.method_string().data(), message.method_string().size());
    const std::string_view target(message.target().data(), message.target().size());
    const std::size_t question = target.find('?');
    request.path = std::string(target.substr(0, question));
    if (question != std::string_view::npos) request.query = form_decode(target.substr(question + 1));
    for (const auto& field : message) {
        request.headers.emplace_back(std::string(field.name_string().data(), field.name_string().size()),
                                     std::string(field.value().data(), field.value().size()));
    }
    request.body = message.body();
    return request;
}

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(LoopbackServer::State& state, tcp::socket socket) : state_(state), stream_(std::move(socket)) {
        parser_.body_limit(REQUEST_BODY_LIMIT);
    }

    void read() {
        stream_.expires_after(CONNECTION_IDLE_LIMIT);
        http::async_read(stream_, buffer_, parser_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_read(error); });
    }

    bool answering() const { return answering_; }

    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.socket().close(ignored);
    }

private:
    void on_read(beast::error_code error) {
        if (error) return finish();
        answering_ = true;
        const auto& message = parser_.get();
        ServerAnswer answer;
        try {
            answer = state_.handler(to_server_request(message));
        } catch (...) {
            answer = ServerAnswer{500, {{"Content-Type", "text/plain"}}, "Internal Server Error"};
        }
        if (answer.piece_size > 0 && message.method() != http::verb::head) return send_paced(message, std::move(answer));
        response_.version(message.version());
        response_.result(static_cast<unsigned>(answer.status));
        for (const auto& [name, value] : answer.headers) response_.set(name, value);
        response_.keep_alive(false);
        response_.body() = std::move(answer.body);
        response_.prepare_payload();
        if (message.method() == http::verb::head) response_.body().clear();
        if (answer.last) state_.stop_serving();
        stream_.expires_after(CONNECTION_IDLE_LIMIT);
        http::async_write(stream_, response_,
                          [self = shared_from_this()](beast::error_code, std::size_t) { self->finish(); });
    }

    void finish() {
        close();
        state_.sessions.erase(shared_from_this());
    }

    // The head first, then the body a piece at a time with a pause between.
    void send_paced(const http::request<http::string_body>& message, ServerAnswer answer) {
        head_.version(message.version());
        head_.result(static_cast<unsigned>(answer.status));
        for (const auto& [name, value] : answer.headers) head_.set(name, value);
        head_.keep_alive(false);
        head_.content_length(answer.body.size());
        paced_body_ = std::move(answer.body);
        piece_size_ = answer.piece_size;
        piece_pause_ = answer.piece_pause;
        last_ = answer.last;
        head_serializer_.emplace(head_);
        stream_.expires_after(CONNECTION_IDLE_LIMIT);
        http::async_write_header(stream_, *head_serializer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error) return self->finish();
            self->send_piece();
        });
    }

    void send_piece() {
        if (paced_sent_ >= paced_body_.size() || state_.stopping) {
            if (last_) state_.stop_serving();
            return finish();
        }
        const std::size_t size = std::min(piece_size_, paced_body_.size() - paced_sent_);
        stream_.expires_after(CONNECTION_IDLE_LIMIT);
        asio::async_write(stream_, asio::buffer(paced_body_.data() + paced_sent_, size),
                          [self = shared_from_this()](beast::error_code error, std::size_t written) {
                              if (error) return self->finish();
                              self->paced_sent_ += written;
                              self->pause_.expires_after(self->piece_pause_);
                              self->pause_.async_wait([self](beast::error_code) { self->send_piece(); });
                          });
    }

    LoopbackServer::State& state_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    http::request_parser<http::string_body> parser_;
    http::response<http::string_body> response_;
    bool answering_ = false;
    http::response<http::empty_body> head_;
    std::optional<http::response_serializer<http::empty_body>> head_serializer_;
    std::string paced_body_;
    std::size_t paced_sent_ = 0;
    std::size_t piece_size_ = 0;
    std::chrono::milliseconds piece_pause_{0};
    bool last_ = false;
    asio::steady_timer pause_{stream_.get_executor()};
};

}  // namespace

void LoopbackServer::State::accept(tcp::acceptor& on) {
    on.async_accept([this, &on](beast::error_code error, tcp::socket socket) {
        if (error || stopping) return;  // closed by stop_serving
        auto session = std::make_shared<Session>(*this, std::move(socket));
        sessions.insert(session);
        session->read();
        accept(on);
    });
}

void LoopbackServer::State::stop_serving() {
    if (stopping) return;
    stopping = true;
    beast::error_code ignored;
    acceptor.close(ignored);
    acceptor_v6.close(ignored);
    // An answer under way is still delivered; everything idle goes now, so the
    // serving loop runs out of work and ends.
    for (auto it = sessions.begin(); it != sessions.end();) {
        if ((*it)->answering()) {
            ++it;
        } else {
            (*it)->close();
            it = sessions.erase(it);
        }
    }
}

std::optional<std::string> ServerRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equals_ignoring_case(key, name)) return value;
    }
    return std::nullopt;
}

namespace {

// A system without IPv6 has no [::1] for anyone to listen on; any other refusal
// there (the port is another program's) refuses the server.
bool ipv6_is_missing(const beast::error_code& error) {
    return error == asio::error::address_family_not_supported || error == boost::system::errc::address_not_available;
}

// Takes the port on 127.0.0.1 and on [::1], or neither. Any free port (0) is
// chosen on the first and asked for on the second, so a few draws may be needed.
std::optional<std::uint16_t> claim_both_loopbacks(LoopbackServer::State& state, std::uint16_t port, std::string& error) {
    for (int draw = 0; draw < 8; ++draw) {
        if (const auto failure = listen_on_loopback(state.acceptor, asio::ip::address_v4::loopback(), port)) {
            error = failure.message();
            return std::nullopt;
        }
        beast::error_code ignored;
        const std::uint16_t bound = state.acceptor.local_endpoint(ignored).port();
        const auto failure = listen_on_loopback(state.acceptor_v6, asio::ip::address_v6::loopback(), bound);
        if (!failure) return bound;
        state.acceptor_v6.close(ignored);
        if (ipv6_is_missing(failure)) return bound;
        state.acceptor.close(ignored);
        error = "[::1]:" + std::to_string(bound) + ": " + failure.message();
        if (port != 0) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

LoopbackServer::LoopbackServer(std::shared_ptr<State> state, std::uint16_t port)
    : state_(std::move(state)), port_(port) {}

std::unique_ptr<LoopbackServer> LoopbackServer::start(std::uint16_t port, ServerHandler handler, std::string& error) {
    // The serving loop and its thread need system resources of their own (the
    // loop's descriptors, a thread): a system out of them refuses like a taken port.
    try {
        auto state = std::make_shared<State>();
        state->handler = std::move(handler);
        const auto bound = claim_both_loopbacks(*state, port, error);
        if (!bound) return nullptr;
        std::unique_ptr<LoopbackServer> server(new LoopbackServer(state, *bound));
        state->accept(state->acceptor);
        if (state->acceptor_v6.is_open()) state->accept(state->acceptor_v6);
        // The thread holds the state too: a handler that drops the last owner of the
        // server still returns into a live serving loop.
        server->thread_ = std::thread([state] {
            try {
                state->io.run();
            } catch (...) {
                // A failure inside the loop ends serving; the port is released with the state.
            }
        });
        error.clear();
        return server;
    } catch (const std::exception& failure) {
        error = failure.what();
        return nullptr;
    }
}

LoopbackServer::~LoopbackServer() {
    stop();
    std::lock_guard lock(stop_mutex_);
    if (thread_.joinable()) thread_.detach();  // only left when destroyed from a handler
}

void LoopbackServer::stop() {
    if (state_->io.get_executor().running_in_this_thread()) {
        state_->stop_serving();
        return;
    }
    std::lock_guard lock(stop_mutex_);
    if (!thread_.joinable()) return;
    // The call holds the state by address only: after a last answer the serving
    // loop may have ended already, the call then never runs, and a copy of the
    // shared state queued inside the state itself would keep it alive for good,
    // with its event handles.
    asio::post(state_->io, [state = state_.get()] { state->stop_serving(); });
    thread_.join();
}

std::string LoopbackServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

bool loopback_port_answers(std::uint16_t port) {
    asio::io_context io;
    tcp::socket socket(io);
    bool connected = false;
    socket.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), port),
                         [&](beast::error_code error) { connected = !error; });
    // A listener answers at once on loopback; refusals can take Windows a while.
    io.run_for(std::chrono::seconds(1));
    beast::error_code ignored;
    socket.close(ignored);
    return connected;
}

}  // namespace quarvel::platform
