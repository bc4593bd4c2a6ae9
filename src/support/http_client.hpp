#pragma once

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

// An HTTPS client over libcurl for coroutines. The network is waited on by the context that
// runs the awaiting coroutine (its reactor watches curl's sockets), so an answer wakes the
// thread that goes on with it; results come back on the awaiting coroutine's executor.
//
// Fixed for every client: no proxy (neither configured nor taken from the environment), no
// redirects (a 3xx is handed back as it is), no User-Agent, default Accept "*/*", peer
// certificates always verified.

namespace corvantis::support {

struct HttpSettings {
    // Establishing the connection, the TLS handshake included.
    std::chrono::milliseconds connect_limit{std::chrono::seconds(10)};
    // From the start of connecting until the last byte of the body.
    std::chrono::milliseconds request_limit{std::chrono::seconds(30)};
    // One or more PEM certificates trusted beside the system's roots.
    std::optional<std::string> extra_root_pem{};
    // Accept a peer whose chain ends at the extra root even when its certificate does not name
    // the host asked for (loopback services that name themselves differently). Any other chain
    // still needs a matching name.
    bool skip_name_check_for_extra_root = false;
    // Whether SSLKEYLOGFILE in the environment may record this client's TLS keys (a debugging
    // aid). Off for a client whose captured traffic would otherwise reveal a secret.
    bool allow_tls_key_log = true;
};

enum class HttpErrorKind {
    invalid_request,   // refused before anything was sent (URL, method, header bytes)
    resolve,           // the host name did not resolve
    connect_refused,   // the peer refused or could not be reached
    connect_timeout,   // TCP or the TLS handshake not done within the connect limit
    tls,               // the handshake failed or the certificate was refused
    response_timeout,  // connected, but no response head within the request limit
    response_failed,   // connected, but the peer closed or answered garbage before the head
    body_timeout,      // the request limit ran out while the body was arriving
    body_failed,       // the body broke off (connection lost, bad framing)
    too_large,         // the body exceeded the reader's limit (read_body only)
};

std::string_view to_string(HttpErrorKind kind);
std::ostream& operator<<(std::ostream& out, HttpErrorKind kind);

// `detail` is a diagnostic for developers; it never holds a header value.
struct HttpError {
    HttpErrorKind kind;
    std::string detail;
};

std::ostream& operator<<(std::ostream& out, const HttpError& error);

template <class T>
using HttpResult = std::expected<T, HttpError>;

enum class HeaderSecrecy { plain, sensitive };

struct HttpHeader {
    std::string name;
    std::string value;
};

class HttpClient;

// One request being built. Problems found while building are reported by dispatch_request.
class HttpRequest {
public:
    HttpRequest(std::string method, std::string url);

    // Replaces a header of the same name (case-insensitive). A sensitive value never appears
    // in any diagnostic. Values may hold only bytes 0x20-0x7E and tab.
    HttpRequest& set_header(std::string name, std::string value,
                            HeaderSecrecy secrecy = HeaderSecrecy::plain);
    HttpRequest& set_body(std::string body);
    // Connects to `address` whenever this request asks for host:port, so a certificate that
    // names `host` checks out against a loopback peer (https://rclient:2999/ to 127.0.0.1).
    HttpRequest& resolve(std::string host, std::uint16_t port, std::string address);

    const std::string& method() const { return method_; }
    const std::string& url() const { return url_; }

private:
    friend class HttpClient;
    // A sensitive value is wiped whenever it is dropped or overwritten; copies stand in for
    // moves, so no moved-from buffer keeps it.
    struct Header {
        std::string name;
        std::string value;
        HeaderSecrecy secrecy;
        Header(std::string name, std::string value, HeaderSecrecy secrecy);
        Header(const Header&) = default;
        Header& operator=(const Header& other);
        ~Header();
    };
    struct Pin {
        std::string host;
        std::uint16_t port;
        std::string address;
    };
    std::string method_;
    std::string url_;
    std::vector<Header> headers_;
    std::optional<std::string> body_;
    std::vector<Pin> pins_;
};

namespace detail {
class CurlLoop;
class HttpEngine;
struct HttpTransfer;
}  // namespace detail

// The answer of a dispatched request: the head at once, the body piece by piece. Dropping it
// before the end abandons the transfer.
class HttpResponse {
public:
    HttpResponse(HttpResponse&&) noexcept;
    HttpResponse& operator=(HttpResponse&&) noexcept;
    ~HttpResponse();

    int status() const { return status_; }
    const std::vector<HttpHeader>& headers() const { return headers_; }
    // The first header of that name (case-insensitive), or none.
    std::optional<std::string_view> header(std::string_view name) const;
    // The exact body length the response declares, when it declares one.
    std::optional<std::uint64_t> content_length() const { return content_length_; }

    // The next piece of the body, none at its end, or the failure that cut it short.
    asio::awaitable<HttpResult<std::optional<std::string>>> next_body_chunk();

private:
    friend class HttpClient;
    HttpResponse(std::shared_ptr<detail::HttpEngine> engine, std::shared_ptr<detail::CurlLoop> loop,
                 std::shared_ptr<detail::HttpTransfer> transfer);

    // Kept so that the client's loops stay open while its last response is read.
    std::shared_ptr<detail::HttpEngine> engine_;
    std::shared_ptr<detail::CurlLoop> loop_;
    std::shared_ptr<detail::HttpTransfer> transfer_;
    int status_ = 0;
    std::vector<HttpHeader> headers_;
    std::optional<std::uint64_t> content_length_;
};

class HttpClient {
public:
    HttpRequest new_request(std::string method, std::string url) const {
        return HttpRequest(std::move(method), std::move(url));
    }

    // Sends the request and waits for the response head. Fails on anything that kept the head
    // from arriving, with the kinds above; the request limit keeps running for the body.
    asio::awaitable<HttpResult<HttpResponse>> dispatch_request(HttpRequest request) const;

private:
    friend Result<HttpClient> make_http_client(HttpSettings settings);
    explicit HttpClient(std::shared_ptr<detail::HttpEngine> engine) : engine_(std::move(engine)) {}
    // Checks the request and sets up its transfer; nothing is sent yet.
    static HttpResult<std::shared_ptr<detail::HttpTransfer>> prepare(detail::HttpEngine& engine,
                                                                     const HttpRequest& request);
    std::shared_ptr<detail::HttpEngine> engine_;
};

// Copies share one connection pool per execution context they are awaited on, which ends with the
// last copy and the last response, or with its context; any number of coroutines on any threads may
// use them at once. Fails when the extra root cannot be read or curl cannot be set up.
Result<HttpClient> make_http_client(HttpSettings settings);

// Reads the rest of the body into one buffer of at most `limit` bytes (a body of exactly
// `limit` bytes fits). Fails with too_large as soon as a piece would pass the limit, which
// stops reading; with body_timeout or body_failed when the body breaks off. The declared
// length is not consulted.
asio::awaitable<HttpResult<std::string>> read_body(HttpResponse& response, std::size_t limit);

}  // namespace corvantis::support
