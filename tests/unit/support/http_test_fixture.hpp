/*
 * Gives the HTTP tests a common way to run a whole request against a local TLS server and look at
 * the outcome. A test starts servers with start_server, takes settings from trusting, builds a
 * client from them and calls get or run. These start the fetch coroutine on the fixture's runtime
 * and wait for its Fetched, which holds the head and then either the body or the error. Servers
 * use certificates from the fixture's authority unless another issuer is passed, and trusting adds
 * that same authority's root to the client.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <cctype>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "await_in_test.hpp"
#include "support/http_client.hpp"
#include "support/https_test_server.hpp"
#include "support/runtime.hpp"
#include "support/test_certificates.hpp"

namespace corvantis::testing {

// What a whole request came to: the head, then the body or the failure that stopped it.
struct Fetched {
    // Set when no head arrived; status then stays 0 and the other fields stay empty. At most one
    // of dispatch_error and body_error is set by fetch.
    std::optional<support::HttpError> dispatch_error;
    int status = 0;
    std::vector<support::HttpHeader> headers;
    std::optional<std::uint64_t> content_length;
    std::optional<support::HttpError> body_error;
    std::string body;

    // Ignores case and returns the first match. The sizes are compared first because std::equal
    // reads as many characters from the second range as the first one has.
    std::optional<std::string> header(std::string_view name) const {
        for (const auto& header : headers) {
            if (header.name.size() == name.size() &&
                std::equal(name.begin(), name.end(), header.name.begin(),
                           [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
                return header.value;
            }
        }
        return std::nullopt;
    }
    // An empty result means that both the head and the body arrived.
    std::optional<support::HttpErrorKind> failure() const {
        if (dispatch_error) {
            return dispatch_error->kind;
        }
        if (body_error) {
            return body_error->kind;
        }
        return std::nullopt;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Fetched& fetched) {
    if (fetched.dispatch_error) {
        return out << "dispatch failed: " << *fetched.dispatch_error;
    }
    out << "status " << fetched.status << ", " << fetched.body.size() << " body bytes";
    if (fetched.body_error) {
        out << ", body failed: " << *fetched.body_error;
    }
    return out;
}

// A port on 127.0.0.1 where nothing listens (the probe closes it again).
inline std::uint16_t dead_port() {
    // Port 0 lets the system pick a free port; the acceptor closes it on return, so a later
    // connect there is refused.
    asio::io_context io;
    asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
    return probe.local_endpoint().port();
}

// Takes the client and the request by value, so the coroutine frame owns them while it is
// suspended.
inline asio::awaitable<Fetched> fetch(support::HttpClient client, support::HttpRequest request,
                                      std::size_t limit = 16 * 1024 * 1024) {
    Fetched fetched;
    auto response = co_await client.dispatch_request(std::move(request));
    if (!response) {
        fetched.dispatch_error = response.error();
        co_return fetched;
    }
    fetched.status = response->status();
    fetched.headers = response->headers();
    fetched.content_length = response->content_length();
    auto body = co_await support::read_body(*response, limit);
    if (body) {
        fetched.body = std::move(*body);
    } else {
        // The head fields filled in above stay valid, so a test can check the status of an answer
        // whose body failed.
        fetched.body_error = body.error();
    }
    co_return fetched;
}

class HttpTest : public ::testing::Test {
protected:
    std::unique_ptr<HttpsTestServer> start_server(std::vector<std::string> names = {"127.0.0.1",
                                                                                    "localhost"},
                                                  bool handshake = true,
                                                  const TestAuthority* issuer = nullptr) {
        const TestAuthority& from = issuer == nullptr ? authority : *issuer;
        HttpsTestServerOptions options;
        options.certificate = from.issue_server_certificate(names);
        // With false, the server accepts the TCP connection but leaves the TLS handshake
        // unfinished.
        options.complete_handshake = handshake;
        return std::make_unique<HttpsTestServer>(std::move(options));
    }

    // Trusts the test root, with limits far above anything a passing test needs.
    support::HttpSettings trusting() const {
        support::HttpSettings settings;
        settings.extra_root_pem = authority.root_pem();
        settings.connect_limit = std::chrono::seconds(5);
        settings.request_limit = std::chrono::seconds(10);
        return settings;
    }

    support::HttpClient client(support::HttpSettings settings) {
        auto made = support::make_http_client(std::move(settings));
        if (!made) {
            // Thrown rather than returned, so a test with unusable settings stops here as failed.
            throw std::runtime_error("no client: " + made.error());
        }
        return std::move(*made);
    }

    Fetched run(const support::HttpClient& with, support::HttpRequest request,
                std::size_t limit = 16 * 1024 * 1024) {
        return await_in_test(runtime, fetch(with, std::move(request), limit));
    }

    Fetched get(const support::HttpClient& with, const std::string& url,
                std::size_t limit = 16 * 1024 * 1024) {
        return run(with, with.new_request("GET", url), limit);
    }

    // Fixture members outlive the servers and clients that a test body holds as locals.
    support::Runtime runtime{2};
    TestAuthority authority{"Corvantis Test Root"};
};

}  // namespace corvantis::testing
