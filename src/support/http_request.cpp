/*
 * Turns an HttpRequest into a configured curl transfer. The setters only collect headers, a body
 * and address pins; HttpClient::prepare then validates them, splits the URL, takes a curl handle
 * from the engine and sets its options. curl keeps plain pointers into the HttpTransfer, so that
 * object must stay alive for as long as its handle is in use. A failure at any of these steps
 * comes back as invalid_request, running out of memory included.
 */
#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "support/ascii.hpp"
#include "support/http_client.hpp"
#include "support/http_engine.hpp"
#include "support/wipe.hpp"

// Building a request: the checks made before anything is sent, and the curl handle set up with
// the client's fixed rules.

namespace corvantis::support {

namespace {

using detail::curl_easy_ptr;
using detail::curl_slist_ptr;
using detail::curl_url_ptr;
using detail::HttpTransfer;

// Spelled out as ASCII ranges because std::isalnum depends on the locale and could let other bytes
// through.
bool is_token_char(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) {
        return is_token_char(static_cast<unsigned char>(c));
    });
}

// Leaves out CR and LF, so a value cannot end its line and start another header. An empty value
// passes; prepare has a special form for it.
bool is_header_value(std::string_view text) {
    return std::ranges::all_of(text, [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
    });
}

HttpError refused(std::string detail) {
    return HttpError{HttpErrorKind::invalid_request, std::move(detail)};
}

// On failure curl returns null and leaves the old list intact, still owned by `list`. On success
// the result is the head of the whole list, usually the pointer already held, so ownership is
// released first; a plain reset would free the nodes just extended. curl copies the text, so the
// caller may wipe `line` afterwards.
bool append(curl_slist_ptr& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) {
        return false;
    }
    (void)list.release();
    list.reset(grown);
    return true;
}

struct UrlParts {
    bool over_tls = false;
    std::string host;
};

// The strings curl_url_get hands out belong to the caller, so each is compared or copied before
// its curl_free.
HttpResult<UrlParts> split_url(const std::string& url) {
    curl_url_ptr parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return std::unexpected(refused("the URL cannot be read"));
    }
    UrlParts parts;
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
        parts.over_tls = std::string_view(scheme) == "https";
        bool supported = parts.over_tls || std::string_view(scheme) == "http";
        curl_free(scheme);
        if (!supported) {
            return std::unexpected(refused("only http and https URLs are served"));
        }
    }
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        return std::unexpected(refused("the URL names no host"));
    }
    parts.host = host;
    curl_free(host);
    // An IPv6 host comes back in brackets, but the certificate check needs the bare address:
    // "[::1]" becomes "::1".
    if (parts.host.size() > 2 && parts.host.front() == '[' && parts.host.back() == ']') {
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    }
    return parts;
}

// Headers and pins come in as `auto` because their types are private to HttpRequest: prepare may
// reach them as a friend, while this free function could not name them. The first problem found
// ends the check.
HttpResult<void> check(const HttpRequest& request, const auto& headers, const auto& pins) {
    if (!is_token(request.method())) {
        return std::unexpected(refused("the method is not a token"));
    }
    for (const auto& header : headers) {
        if (!is_token(header.name)) {
            return std::unexpected(refused("a header name is not a token"));
        }
        if (!is_header_value(header.value)) {
            // The value itself stays out of the text: it may be a secret.
            return std::unexpected(
                refused("the value of header " + header.name + " holds a forbidden byte"));
        }
    }
    for (const auto& pin : pins) {
        bool plain = is_token(pin.host) && pin.host.find(':') == std::string::npos;
        bool address = !pin.address.empty() && std::ranges::all_of(pin.address, [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) || c == '.' || c == ':';
        });
        if (!plain || !address) {
            return std::unexpected(refused("a resolve entry is malformed"));
        }
    }
    return {};
}

}  // namespace

HttpRequest::Header::Header(std::string name, std::string value, HeaderSecrecy secrecy)
    : name(std::move(name)), value(std::move(value)), secrecy(secrecy) {}

// The old value is wiped before the copy, since assigning a shorter string may leave its tail in
// the buffer and a longer one may free the buffer unwiped. Without the self-assignment test, the
// wipe would destroy the value about to be copied.
HttpRequest::Header& HttpRequest::Header::operator=(const Header& other) {
    if (this != &other) {
        if (secrecy == HeaderSecrecy::sensitive) {
            wipe(value);
        }
        name = other.name;
        value = other.value;
        secrecy = other.secrecy;
    }
    return *this;
}

HttpRequest::Header::~Header() {
    if (secrecy == HeaderSecrecy::sensitive) {
        wipe(value);
    }
}

HttpRequest::HttpRequest(std::string method, std::string url)
    : method_(std::move(method)), url_(std::move(url)) {}

// Erasing comes first, while `name` is still intact for the comparison; the push then moves it
// away. A replaced header therefore goes to the end of the list: setting "Accept" and later
// "accept" leaves just the second.
HttpRequest& HttpRequest::set_header(std::string name, std::string value, HeaderSecrecy secrecy) {
    std::erase_if(headers_,
                  [&](const Header& h) { return equals_ignoring_ascii_case(h.name, name); });
    headers_.push_back(Header{std::move(name), std::move(value), secrecy});
    return *this;
}

HttpRequest& HttpRequest::set_body(std::string body) {
    body_ = std::move(body);
    return *this;
}

// Pins add up rather than replace one another, and a malformed one is noticed only when prepare
// runs check.
HttpRequest& HttpRequest::resolve(std::string host, std::uint16_t port, std::string address) {
    pins_.push_back(Pin{std::move(host), port, std::move(address)});
    return *this;
}

HttpResult<std::shared_ptr<detail::HttpTransfer>> HttpClient::prepare(detail::HttpEngine& engine,
                                                                      const HttpRequest& request) {
    if (auto valid = check(request, request.headers_, request.pins_); !valid) {
        return std::unexpected(valid.error());
    }
    auto url = split_url(request.url_);
    if (!url) {
        return std::unexpected(url.error());
    }

    auto transfer = std::make_shared<HttpTransfer>();
    transfer->easy = engine.handles()->take();
    transfer->handle_home = engine.handles();
    CURL* easy = transfer->easy.get();
    if (easy == nullptr) {
        return std::unexpected(refused("curl could not make a handle"));
    }
    transfer->over_tls = url->over_tls;
    // Carries a bare pointer to the trust object the engine owns, so the engine has to outlive any
    // handshake of this transfer.
    transfer->tls_peer = detail::TlsPeer{engine.trust(), url->host};

    bool has_content_type = false;
    for (const auto& header : request.headers_) {
        has_content_type =
            has_content_type || equals_ignoring_ascii_case(header.name, "content-type");
        // "Name;" is curl's way to send a header with an empty value.
        std::string line =
            header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
        bool added = append(transfer->header_list, line);
        // Wiped before the result is looked at, so the joined text, which may contain a secret, is
        // also cleared when the append failed.
        wipe(line);
        if (!added) {
            return std::unexpected(refused("out of memory"));
        }
    }
    // These three methods send a body even when none was set, so a bare POST goes out with length
    // 0. Any other method except HEAD sends one only after set_body.
    bool sends_body = request.body_.has_value() || request.method_ == "POST" ||
                      request.method_ == "PUT" || request.method_ == "PATCH";
    // curl would otherwise add a form content type and an Expect: 100-continue of its own.
    if ((sends_body && !has_content_type && !append(transfer->header_list, "Content-Type:")) ||
        !append(transfer->header_list, "Expect:")) {
        return std::unexpected(refused("out of memory"));
    }
    for (const auto& pin : request.pins_) {
        if (!append(transfer->resolve_list,
                    pin.host + ":" + std::to_string(pin.port) + ":" + pin.address)) {
            return std::unexpected(refused("out of memory"));
        }
    }

    const HttpSettings& settings = engine.settings();
    curl_easy_setopt(easy, CURLOPT_URL, request.url_.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for its timeouts, which would be unsafe with requests running
    // on several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error_text);
    // An empty proxy turns proxies off, the environment's included.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Raised to at least 1 ms because curl reads 0 as "use the default" here and as "no limit" for
    // the whole request below.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::max<std::int64_t>(1, settings.connect_limit.count())));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::max<std::int64_t>(1, settings.request_limit.count())));
    // curl does not copy this list, nor the resolve list below; both stay owned by the transfer.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->header_list.get());
    if (CURLSH* share = engine.handles()->share(); share != nullptr) {
        curl_easy_setopt(easy, CURLOPT_SHARE, share);
    }
    if (transfer->resolve_list) {
        curl_easy_setopt(easy, CURLOPT_RESOLVE, transfer->resolve_list.get());
    }
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &detail::on_header_line);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &detail::on_body_data);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    // curl calls this once the connection is ready, TLS included, and before the request is sent;
    // a reused connection triggers it as well.
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &detail::on_connected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    const detail::TlsTrust* trust = engine.trust();
    bool name_check_moved = trust != nullptr && trust->skip_name_check_for_extra_root;
    // curl's own name check allows no exception, so it is turned off when the extra root may
    // excuse a mismatch. The check is not lost: configure_ssl_context gives the host to OpenSSL,
    // and verify_peer judges a mismatch.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, name_check_moved ? 0L : 2L);
    if (trust != nullptr) {
        // The client's shared store replaces what curl would read from disk per connection.
        curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &detail::configure_ssl_context);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &transfer->tls_peer);
    }
    // Tested first, so a HEAD request never sends a body, even if one was set. NOBODY also keeps
    // curl from waiting for a response body.
    if (request.method_ == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (sends_body) {
        const std::string& body = request.body_ ? *request.body_ : std::string();
        // The size must be set before COPYPOSTFIELDS, which copies that many bytes at once;
        // otherwise curl would measure with strlen and cut the body at its first zero byte.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
        // Setting post fields turns the request into a POST, so the real method name is put back
        // here, for example PUT.
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method_.c_str());
    } else if (request.method_ != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method_.c_str());
    }

    return transfer;
}

}  // namespace corvantis::support
