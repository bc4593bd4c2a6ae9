#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_certificates.hpp"

// A scriptable HTTPS server on 127.0.0.1 for tests and for fake services run as their own
// process. Connections stay open for further requests (HTTP/1.1 keep-alive) unless the client
// asks to close, a response is scripted to close, or its body is framed by the close.

namespace corvantis::testing {

struct RecordedRequest {
    std::string method;
    std::string target;  // path with query, as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (case-insensitive), or none.
    std::optional<std::string> header(std::string_view name) const;
    std::string path() const;  // target without its query
};

std::ostream& operator<<(std::ostream& out, const RecordedRequest& request);

struct ScriptedResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
    // Sends "Content-Length" for the body; without it the body ends when the connection closes.
    bool declare_length = true;
    // Replaces the declared length, to announce more (or less) than is sent.
    std::optional<std::uint64_t> declared_length{};
    // Waits this long after the request before anything is sent.
    std::chrono::milliseconds delay_before_head{0};
    // Sends the body `trickle_bytes` at a time with this pause between pieces.
    std::chrono::milliseconds trickle_interval{0};
    std::size_t trickle_bytes = 1;
    // Asked before each trickled piece after the first: while it answers true, the rest of the
    // body waits, asking again every trickle interval.
    std::function<bool()> hold_body{};
    // Reads the request and closes the connection without a byte of answer.
    bool close_without_answer = false;
    // Closes the connection after this answer rather than keeping it for the next request.
    bool close_after_answer = false;
};

using RouteHandler = std::function<ScriptedResponse(const RecordedRequest&)>;

struct HttpsTestServerOptions {
    CertificateAndKey certificate;
    // Accepts TCP connections but never reads from them, so no TLS handshake completes.
    bool complete_handshake = true;
    // 0 takes an ephemeral port.
    std::uint16_t port = 0;
};

class HttpsTestServer {
public:
    // Listens at once on 127.0.0.1; throws when it cannot.
    explicit HttpsTestServer(HttpsTestServerOptions options);
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;
    ~HttpsTestServer();

    std::uint16_t port() const;
    // "https://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path) const;

    // Routes match the method and the path without its query; the last one set for a pair
    // wins. Unrouted requests get 404 with an empty body. Safe from any thread.
    void route(std::string method, std::string path, ScriptedResponse response);
    void route(std::string method, std::string path, RouteHandler handler);

    // Every request read so far, complete or not answered, oldest first.
    std::vector<RecordedRequest> requests() const;
    // Connections accepted so far (with or without a handshake).
    std::size_t connections_accepted() const;

    // Closes the listener and every connection and joins the server thread; safe to call twice.
    void stop();

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Serves until the process gets SIGTERM or SIGINT, then stops the server: the body of a small
// fake-service executable.
void serve_until_terminated(HttpsTestServer& server);

}  // namespace corvantis::testing
