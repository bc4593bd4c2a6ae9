/*
 * Checks what the client does with a request before it leaves the process and what it reveals when
 * the request fails. Each test starts local HTTPS servers through the HttpTest fixture, builds a
 * request with new_request and hands it to run, which returns a Fetched. A refusal shows up there
 * as a dispatch_error of kind invalid_request, while the server's own records tell what really
 * went over the wire. ProxyEnvironment changes variables of the whole process, so it has to stay
 * alive until the request under test is over.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>
#include <string>

#include "http_test_fixture.hpp"

namespace corvantis::testing {
namespace {

using support::HeaderSecrecy;
using support::HttpErrorKind;
using namespace std::chrono_literals;

// Goes through the error's stream operator, so the search for the secret covers the same text that
// a failed assertion prints.
std::string shown(const support::HttpError& error) {
    std::ostringstream out;
    out << error;
    return out.str();
}

TEST_F(HttpTest, HeaderValuesOutsideVisibleTextAreRefusedBeforeSending) {
    struct Case {
        const char* name;
        // A std::string, not a C string, because the NUL case passes its length: without the 4,
        // "ab\0c" would end up as the acceptable value "ab".
        std::string value;
    } cases[] = {
        {"CR LF injection", "abc\r\nX-Injected: 1"},
        {"bare LF", "abc\ndef"},
        {"NUL", std::string("ab\0c", 4)},
        {"DEL", "ab\x7f"},
        {"byte above 0x7F", "caf\xc3\xa9"},
    };
    auto server = start_server();
    // With a working route behind it, a bad value that slipped through would get a normal answer
    // and leave dispatch_error empty, which the loop reports.
    server->route("GET", "/", ScriptedResponse{});
    auto http = client(trusting());
    for (const auto& c : cases) {
        auto request = http.new_request("GET", server->url("/"));
        request.set_header("If-None-Match", c.value);
        auto fetched = run(http, std::move(request));
        ASSERT_TRUE(fetched.dispatch_error.has_value()) << c.name << ": " << fetched;
        EXPECT_EQ(fetched.dispatch_error->kind, HttpErrorKind::invalid_request) << c.name;
    }
    // Zero connections, not just zero requests: the five refusals came before any TCP connect.
    EXPECT_EQ(server->connections_accepted(), 0u);

    auto request = http.new_request("GET", server->url("/"));
    // The allowed side of the boundary: a tab and a tilde (0x7E, just below the refused DEL) must
    // arrive unchanged, quotes included.
    request.set_header("If-None-Match", "\"tag\twith tab ~\"");
    auto fetched = run(http, std::move(request));
    EXPECT_EQ(fetched.failure(), std::nullopt) << fetched;
    ASSERT_EQ(server->requests().size(), 1u);
    EXPECT_EQ(server->requests()[0].header("if-none-match"), "\"tag\twith tab ~\"");
}

// Each case breaks one part and keeps the others valid. The error is read after the dispatch,
// since new_request and set_header are called here without a result to check.
TEST_F(HttpTest, MalformedRequestsAreRefused) {
    auto http = client(trusting());
    struct Case {
        const char* name;
        std::string method;
        std::string url;
        std::string header_name;
    } cases[] = {
        {"method with a space", "GE T", "https://127.0.0.1:1/", "X-A"},
        {"not a URL", "GET", "::::", "X-A"},
        {"another scheme", "GET", "file:///etc/passwd", "X-A"},
        {"header name with a colon", "GET", "https://127.0.0.1:1/", "X:A"},
        {"empty header name", "GET", "https://127.0.0.1:1/", ""},
    };
    for (const auto& c : cases) {
        auto request = http.new_request(c.method, c.url);
        request.set_header(c.header_name, "v");
        auto fetched = run(http, std::move(request));
        ASSERT_TRUE(fetched.dispatch_error.has_value()) << c.name << ": " << fetched;
        EXPECT_EQ(fetched.dispatch_error->kind, HttpErrorKind::invalid_request) << c.name;
    }
}

TEST_F(HttpTest, SensitiveHeaderValueNeverAppearsInAnError) {
    const std::string secret = "cmalsJugR1AoYYXyuK8jv3SmvYLwvYHsi4czcpK=";
    TestAuthority stranger("Unrelated Root");
    auto refusing = start_server({"127.0.0.1"}, true, &stranger);
    auto silent = start_server();
    // Answers far later than the 800 ms request limit below, so that case ends as a timeout.
    silent->route("GET", "/", ScriptedResponse{.delay_before_head = 20s});
    auto settings = trusting();
    settings.request_limit = 800ms;
    auto http = client(settings);

    struct Case {
        const char* name;
        std::string url;
        std::string value;
    } cases[] = {
        {"connection refused", "https://127.0.0.1:" + std::to_string(dead_port()) + "/",
         "Basic " + secret},
        {"certificate refused", refusing->url("/"), "Basic " + secret},
        {"no answer in time", silent->url("/"), "Basic " + secret},
        {"value itself refused", silent->url("/"), "Basic " + secret + "\r\nX: y"},
    };
    for (const auto& c : cases) {
        auto request = http.new_request("GET", c.url);
        request.set_header("Authorization", c.value, HeaderSecrecy::sensitive);
        auto fetched = run(http, std::move(request));
        ASSERT_TRUE(fetched.dispatch_error.has_value()) << c.name;
        std::string text = shown(*fetched.dispatch_error);
        // Looks for the encoded part without "Basic ", so an error that quotes the value without
        // its scheme is caught too. In the last case the value itself is at fault, and the error
        // still may not repeat it.
        EXPECT_EQ(text.find(secret), std::string::npos) << c.name << ": " << text;
    }
}

// Proxies named by the environment would take every request to a dead address.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const std::string& proxy) {
        for (const char* name : kNames) {
            if (const char* old = getenv(name)) {
                // Copied into a string before the setenv below, which may invalidate the pointer
                // that getenv returned.
                saved_.emplace_back(name, old);
            }
            setenv(name, proxy.c_str(), 1);
        }
    }
    ~ProxyEnvironment() {
        // Clears every name first and then restores the saved ones, so a variable that was unset
        // before the test is unset again after it.
        for (const char* name : kNames) {
            unsetenv(name);
        }
        for (const auto& [name, value] : saved_) {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }

private:
    static constexpr const char* kNames[] = {"http_proxy", "https_proxy", "HTTPS_PROXY",
                                             "ALL_PROXY", "all_proxy"};
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(HttpTest, ProxyFromTheEnvironmentIsIgnored) {
    auto server = start_server();
    server->route("GET", "/lol-summoner/v1/current-summoner", ScriptedResponse{.body = "{}"});
    // If the client used one of these, it would connect to the dead port and the fetch would fail.
    ProxyEnvironment proxies("http://127.0.0.1:" + std::to_string(dead_port()));
    auto fetched = get(client(trusting()), server->url("/lol-summoner/v1/current-summoner"));
    EXPECT_EQ(fetched.failure(), std::nullopt) << fetched;
    EXPECT_EQ(server->requests().size(), 1u);
}

TEST_F(HttpTest, SetHeaderReplacesAnEarlierValueOfTheSameName) {
    auto server = start_server();
    server->route("GET", "/", ScriptedResponse{});
    auto http = client(trusting());
    auto request = http.new_request("GET", server->url("/"));
    request.set_header("Accept", "text/plain");
    request.set_header("accept", "application/json");
    auto fetched = run(http, std::move(request));
    ASSERT_EQ(fetched.failure(), std::nullopt) << fetched;
    auto seen = server->requests().at(0);
    // Counts the entries in both spellings, because a lookup by name would return one value and
    // hide a duplicate.
    int accepts = 0;
    for (const auto& [name, value] : seen.headers) {
        accepts += name == "Accept" || name == "accept";
    }
    EXPECT_EQ(accepts, 1) << seen;
    EXPECT_EQ(seen.header("accept"), "application/json") << seen;
}

}  // namespace
}  // namespace corvantis::testing
