/*
 * Runs a scripted HTTPS server on the loopback address, with one background thread driving all
 * connections. The accept loop starts a coroutine per connection, which reads a request, records
 * it, looks up the route by method and path and writes the scripted answer, and repeats this while
 * the connection may stay open. Tests add routes and read the recorded requests from their own
 * threads, so both are guarded by a mutex. Stopping ends the event loop and joins the thread, and
 * the destructor does it too.
 */
#include "support/https_test_server.hpp"

#include <algorithm>
#include <asio/buffer.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/signal_set.hpp>
#include <asio/ssl.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <charconv>
#include <csignal>
#include <map>
#include <mutex>
#include <thread>

#include "support/ascii.hpp"
#include "support/runtime.hpp"

namespace corvantis::testing {

namespace {

using asio::ip::tcp;
using support::use_tuple;
using TlsStream = asio::ssl::stream<tcp::socket>;

// Upper bound of the read buffer: a head that has not ended within 64 KiB makes the read fail, and
// the connection is dropped.
constexpr std::size_t kHeadLimit = 64 * 1024;
// Compared with the announced length before memory for the body is set aside.
constexpr std::size_t kBodyLimit = 16 * 1024 * 1024;

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 304:
            return "Not Modified";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// Request line and headers up to the blank line; false when it is not HTTP/1.x.
bool parse_head(std::string_view head, RecordedRequest& request) {
    auto line_end = head.find("\r\n");
    std::string_view line = head.substr(0, line_end);
    auto first = line.find(' ');
    auto second = line.rfind(' ');
    // The target lies between the first and the last space. In "GET /a HTTP/1.1" these are at 3
    // and 6, which leaves the two characters "/a". A line with no space or just one is refused.
    if (first == std::string_view::npos || second == first ||
        !line.substr(second + 1).starts_with("HTTP/1.")) {
        return false;
    }
    request.method = std::string(line.substr(0, first));
    request.target = std::string(line.substr(first + 1, second - first - 1));
    std::string_view rest = line_end == std::string_view::npos ? "" : head.substr(line_end + 2);
    while (!rest.empty()) {
        auto end = rest.find("\r\n");
        std::string_view header = rest.substr(0, end);
        rest = end == std::string_view::npos ? "" : rest.substr(end + 2);
        auto colon = header.find(':');
        // Lines without a colon are skipped without failing the request. Repeated headers are all
        // kept, in the order they arrived.
        if (colon != std::string_view::npos) {
            request.headers.emplace_back(std::string(trim(header.substr(0, colon))),
                                         std::string(trim(header.substr(colon + 1))));
        }
    }
    return true;
}

}  // namespace

// Names match in any letter case, and the first of several equal headers wins.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (support::equals_ignoring_ascii_case(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::string RecordedRequest::path() const {
    // Without a query find() gives npos and substr() returns the whole target; "/a?x=1" gives
    // "/a".
    return target.substr(0, target.find('?'));
}

std::ostream& operator<<(std::ostream& out, const RecordedRequest& request) {
    out << request.method << ' ' << request.target;
    for (const auto& [name, value] : request.headers) {
        out << " [" << name << ": " << value << ']';
    }
    // Only the body's length is printed, which keeps test messages short when a body is large or
    // binary.
    return out << " body " << request.body.size() << " bytes";
}

// Everything the io thread and the tests share. The order of the members matters: the acceptor is
// built from options and io, so both are declared before it. The constructor already binds and
// listens, and a port in use or an unusable certificate throws from here, before any thread
// exists.
struct HttpsTestServer::State {
    explicit State(HttpsTestServerOptions options)
        : options(std::move(options)),
          tls(asio::ssl::context::tls_server),
          acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), this->options.port)) {
        const auto& certificate = this->options.certificate;
        tls.use_certificate_chain(
            asio::buffer(certificate.certificate_pem.data(), certificate.certificate_pem.size()));
        tls.use_private_key(
            asio::buffer(certificate.private_key_pem.data(), certificate.private_key_pem.size()),
            asio::ssl::context::pem);
    }

    asio::awaitable<void> accept_loop() {
        for (;;) {
            auto [error, socket] = co_await acceptor.async_accept(use_tuple);
            if (error) {
                co_return;
            }
            ++accepted;
            // The socket is kept so that the connection stays open and the client waits in its
            // handshake. Dropping it would close the connection, which the client would notice at
            // once. Such connections still count as accepted.
            if (!options.complete_handshake) {
                held.push_back(std::move(socket));
                continue;
            }
            asio::co_spawn(io, serve(std::move(socket)), asio::detached);
        }
    }

    asio::awaitable<void> serve(tcp::socket socket) {
        // Head and body go out in separate writes; without this the body waits for the
        // peer's delayed acknowledgement.
        std::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        TlsStream stream(std::move(socket), tls);
        // A client that rejects the certificate ends here, so it is counted as a connection but
        // leaves no recorded request.
        if (auto [error] = co_await stream.async_handshake(TlsStream::server, use_tuple); error) {
            co_return;
        }
        // Lives as long as the connection, because one read may already bring in the start of the
        // next request.
        std::string buffer;
        for (;;) {
            auto request = co_await read_request(stream, buffer);
            if (!request) {
                co_return;
            }
            RouteHandler handler;
            {
                std::lock_guard lock(mutex);
                // Recorded before the answer is sent, so a test that has received its answer also
                // finds the request in requests().
                recorded.push_back(*request);
                auto found = routes.find(request->method + " " + request->path());
                if (found != routes.end()) {
                    // Copied so that the handler runs without the mutex and may itself call
                    // route() or requests(). It runs on the io thread, so a handler that blocks
                    // holds up every connection.
                    handler = found->second;
                }
            }
            ScriptedResponse response;
            if (!handler) {
                response.status = 404;
            } else {
                // A throwing route must not take the whole server (and test process) down.
                try {
                    response = handler(*request);
                } catch (...) {
                    response = ScriptedResponse{.status = 500};
                }
            }
            auto connection = request->header("connection");
            bool peer_closes =
                connection && support::equals_ignoring_ascii_case(*connection, "close");
            // Without an honest length the body ends where the connection does.
            bool keep_open =
                !peer_closes && !response.close_after_answer && response.declare_length &&
                response.declared_length.value_or(response.body.size()) == response.body.size();
            if (!co_await answer(stream, response, keep_open) || !keep_open) {
                co_return;
            }
        }
    }

    // The next request on the connection; what follows it stays in `buffer`.
    asio::awaitable<std::optional<RecordedRequest>> read_request(TlsStream& stream,
                                                                 std::string& buffer) {
        auto [read_error, head_length] = co_await asio::async_read_until(
            stream, asio::dynamic_buffer(buffer, kHeadLimit), "\r\n\r\n", use_tuple);
        if (read_error) {
            co_return std::nullopt;
        }
        RecordedRequest request;
        // head_length includes the blank line. Taking off its 4 characters leaves the last header
        // without a line end.
        if (!parse_head(std::string_view(buffer).substr(0, head_length - 4), request)) {
            co_return std::nullopt;
        }
        std::size_t body_length = 0;
        if (auto length = request.header("content-length")) {
            auto [end, error] =
                std::from_chars(length->data(), length->data() + length->size(), body_length);
            // The whole value has to be a number that fits: "12x", a sign or an overflow drops the
            // connection. A request without the header has no body.
            if (error != std::errc() || end != length->data() + length->size()) {
                co_return std::nullopt;
            }
        }
        if (body_length > kBodyLimit) {
            co_return std::nullopt;
        }
        buffer.erase(0, head_length);
        // Part of the body may have come with the head. With length 10 and 4 bytes in the buffer,
        // the other 6 are read in behind them; with 15 in the buffer, 10 are taken and 5 stay for
        // the next request.
        std::size_t have = std::min(buffer.size(), body_length);
        request.body = buffer.substr(0, have);
        buffer.erase(0, have);
        if (have < body_length) {
            request.body.resize(body_length);
            auto [body_error, n] = co_await asio::async_read(
                stream, asio::buffer(request.body.data() + have, body_length - have), use_tuple);
            if (body_error) {
                co_return std::nullopt;
            }
        }
        co_return request;
    }

    // False when the connection broke or was closed on purpose.
    asio::awaitable<bool> answer(TlsStream& stream, const ScriptedResponse& response,
                                 bool keep_open) {
        asio::steady_timer timer(io);
        if (response.close_without_answer) {
            // Closes the socket beneath TLS with no closing message, so the client sees a broken
            // connection, not an empty answer.
            stream.lowest_layer().close();
            co_return false;
        }
        if (response.delay_before_head.count() > 0) {
            timer.expires_after(response.delay_before_head);
            co_await timer.async_wait(use_tuple);
        }
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                           std::string(reason(response.status)) + "\r\n";
        for (const auto& [name, value] : response.headers) {
            head += name + ": " + value + "\r\n";
        }
        if (response.declare_length) {
            // The scripted length goes out even if it differs from the body; the caller has then
            // already ruled out keeping the connection.
            head += "Content-Length: " +
                    std::to_string(response.declared_length.value_or(response.body.size())) +
                    "\r\n";
        }
        head += keep_open ? "\r\n" : "Connection: close\r\n\r\n";
        if (auto [error, n] = co_await asio::async_write(stream, asio::buffer(head), use_tuple);
            error) {
            co_return false;
        }
        std::string_view body = response.body;
        // At least 1, so the loop below always advances. With an interval set, 10 bytes in steps
        // of 4 go out as 4, 4 and 2; without one the body goes out in a single piece.
        std::size_t step = response.trickle_interval.count() > 0
                               ? std::max<std::size_t>(1, response.trickle_bytes)
                               : std::max<std::size_t>(1, body.size());
        for (std::size_t at = 0; at < body.size(); at += step) {
            if (at > 0) {
                // The first piece is sent without waiting. Each later one waits at least one
                // interval, and then further intervals for as long as hold_body says so. A body
                // sent in one piece never asks hold_body.
                do {
                    timer.expires_after(response.trickle_interval);
                    co_await timer.async_wait(use_tuple);
                } while (response.hold_body && response.hold_body());
            }
            auto piece = body.substr(at, step);
            if (auto [error, n] = co_await asio::async_write(
                    stream, asio::buffer(piece.data(), piece.size()), use_tuple);
                error) {
                co_return false;
            }
        }
        if (keep_open) {
            co_return true;
        }
        // Say goodbye properly, but do not wait long for the peer's half.
        timer.expires_after(std::chrono::milliseconds(500));
        // Closing the socket makes a shutdown that the peer never answers complete with an error,
        // which lets the coroutine go on. A cancelled timer arrives here with an error and closes
        // nothing.
        timer.async_wait([&stream](std::error_code error) {
            if (!error) {
                std::error_code ignored;
                stream.lowest_layer().close(ignored);
            }
        });
        co_await stream.async_shutdown(use_tuple);
        timer.cancel();
        co_return false;
    }

    HttpsTestServerOptions options;
    asio::io_context io;
    asio::ssl::context tls;
    tcp::acceptor acceptor;
    std::vector<tcp::socket> held;  // io thread only
    // Atomic because tests read it from their own threads without taking the mutex.
    std::atomic<std::size_t> accepted = 0;

    // Guards routes and recorded, which the io thread and the tests both use.
    std::mutex mutex;
    std::map<std::string, RouteHandler> routes;
    std::vector<RecordedRequest> recorded;

    std::thread thread;
    std::once_flag stopped;
};

HttpsTestServer::HttpsTestServer(HttpsTestServerOptions options)
    : state_(std::make_shared<State>(std::move(options))) {
    // Spawned before the thread starts, because run() returns at once when the context has no
    // work.
    asio::co_spawn(state_->io, state_->accept_loop(), asio::detached);
    state_->thread = std::thread([state = state_.get()] { state->io.run(); });
}

HttpsTestServer::~HttpsTestServer() {
    stop();
}

std::uint16_t HttpsTestServer::port() const {
    // Asks the socket, not the options: with port 0 the system picks a free port, and only the
    // socket knows which.
    return state_->acceptor.local_endpoint().port();
}

std::string HttpsTestServer::url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port()) + std::string(path);
}

void HttpsTestServer::route(std::string method, std::string path, ScriptedResponse response) {
    // The response is stored once in the handler and copied for each request, so the route can be
    // asked any number of times.
    route(std::move(method), std::move(path),
          [response = std::move(response)](const RecordedRequest&) { return response; });
}

void HttpsTestServer::route(std::string method, std::string path, RouteHandler handler) {
    std::lock_guard lock(state_->mutex);
    // Replaces an earlier route of the same method and path, also while the server runs. The path
    // must be given without a query, since the lookup cuts it off.
    state_->routes[method + " " + path] = std::move(handler);
}

std::vector<RecordedRequest> HttpsTestServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->recorded;
}

std::size_t HttpsTestServer::connections_accepted() const {
    return state_->accepted;
}

void HttpsTestServer::stop() {
    // The first call does the work and a concurrent one waits for it, so the explicit stop and the
    // destructor's do not clash. Unfinished answers are abandoned where they stand. A route
    // handler must not call this, as the io thread would then try to join itself.
    std::call_once(state_->stopped, [state = state_.get()] {
        state->io.stop();
        if (state->thread.joinable()) {
            state->thread.join();
        }
    });
}

void serve_until_terminated(HttpsTestServer& server) {
    // A context of its own lets the calling thread sleep here while the server answers on its
    // thread. One signal completes the only pending wait, run() returns for lack of work, and the
    // server is stopped in the ordinary way.
    asio::io_context waiting;
    asio::signal_set signals(waiting, SIGTERM, SIGINT);
    signals.async_wait([](std::error_code, int) {});
    waiting.run();
    server.stop();
}

}  // namespace corvantis::testing
