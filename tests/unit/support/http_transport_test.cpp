/*
 * Follows requests and answers through the real transport: what the server receives, how heads and
 * bodies come back, which error kind each sort of failure gets, and when a connection is used
 * again. The server plays a ScriptedResponse for each route, with delays, trickling, wrong lengths
 * or early closes, and records what it was sent. Most tests use get or run from the fixture; those
 * that must read late or stop early have their own coroutine and pass it to await_in_test.
 * Failures before the head appear in dispatch_error, later ones in body_error. Several tests
 * depend on the ratio between a scripted delay and a client limit, so change such values together.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "http_test_fixture.hpp"
#include "support/clock.hpp"

namespace corvantis::testing {
namespace {

using support::HttpErrorKind;
using namespace std::chrono_literals;

TEST_F(HttpTest, NoContentAnswerHasStatusAndEmptyBody) {
    auto server = start_server();
    // A 204 answer ends with its head, so no length is declared and the client must not wait for a
    // body.
    server->route("GET", "/empty", ScriptedResponse{.status = 204, .declare_length = false});
    auto fetched = get(client(trusting()), server->url("/empty"));
    EXPECT_EQ(fetched.failure(), std::nullopt) << fetched;
    EXPECT_EQ(fetched.status, 204);
    EXPECT_EQ(fetched.body, "");
}

TEST_F(HttpTest, RequestCarriesDefaultAcceptAndNoUserAgent) {
    auto server = start_server();
    server->route("GET", "/lol-gameflow/v1/session", ScriptedResponse{.body = "{}"});
    // The route is registered without the query, yet the recorded target must contain it: matching
    // goes by path, while the request line arrives complete.
    auto fetched = get(client(trusting()), server->url("/lol-gameflow/v1/session?x=1&y=2"));
    ASSERT_EQ(fetched.failure(), std::nullopt) << fetched;
    auto seen = server->requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/lol-gameflow/v1/session?x=1&y=2");
    // curl adds this Accept value by itself when the caller sets none.
    EXPECT_EQ(seen[0].header("accept"), "*/*") << seen[0];
    EXPECT_EQ(seen[0].header("user-agent"), std::nullopt) << seen[0];
    EXPECT_EQ(fetched.body, "{}");
}

TEST_F(HttpTest, RedirectIsHandedBackNotFollowed) {
    auto server = start_server();
    server->route("GET", "/moved",
                  ScriptedResponse{.status = 302, .headers = {{"Location", "/elsewhere"}}});
    // A real target, so a client that did follow the redirect would return 200 with "followed" and
    // leave two recorded requests instead of one.
    server->route("GET", "/elsewhere", ScriptedResponse{.body = "followed"});
    auto fetched = get(client(trusting()), server->url("/moved"));
    ASSERT_EQ(fetched.failure(), std::nullopt) << fetched;
    EXPECT_EQ(fetched.status, 302);
    EXPECT_EQ(fetched.header("location"), "/elsewhere");
    ASSERT_EQ(server->requests().size(), 1u);
    EXPECT_EQ(server->requests()[0].path(), "/moved");
}

// Reads the headers inside the coroutine through the response's own lookup, not through the copy
// that Fetched searches. All parameters are taken by value because the frame outlives the call
// expression.
asio::awaitable<std::vector<std::optional<std::string>>> look_up(support::HttpClient http,
                                                                 std::string url,
                                                                 std::vector<std::string> names) {
    std::vector<std::optional<std::string>> found;
    auto response = co_await http.dispatch_request(http.new_request("GET", url));
    if (!response) {
        // A failed request gives an empty list, which differs from a list with an empty entry for
        // a header that was not found.
        co_return found;
    }
    for (const auto& name : names) {
        auto value = response->header(name);
        // Copies the text, since the response is gone once the coroutine has finished.
        found.push_back(value ? std::optional<std::string>(*value) : std::nullopt);
    }
    co_return found;
}

TEST_F(HttpTest, ResponseHeadersAreFoundWhateverTheirCase) {
    auto server = start_server();
    server->route("GET", "/api/companion/reference",
                  ScriptedResponse{.headers = {{"ETag", "\"v1\""},
                                               {"Content-Type", "application/json; charset=utf-8"},
                                               {"X-Twice", "first"},
                                               {"x-twice", "second"}},
                                   .body = "{}"});
    auto found = await_in_test(
        runtime, look_up(client(trusting()), server->url("/api/companion/reference?championId=1"),
                         {"etag", "CONTENT-TYPE", "x-twice", "missing"}));
    // "X-Twice" and "x-twice" are the same name to the lookup, and the earlier line wins, hence
    // "first".
    EXPECT_THAT(found, ::testing::ElementsAre("\"v1\"", "application/json; charset=utf-8", "first",
                                              std::nullopt));
}

TEST_F(HttpTest, BodyIsSentWithTheCallersContentTypeOnly) {
    struct Case {
        const char* name;
        const char* method;
        std::optional<std::string> content_type;
        std::optional<std::string> body;
        std::string expected_body;
    } cases[] = {
        {"POST with JSON", "POST", "application/json", R"({"a":1})", R"({"a":1})"},
        {"PUT without a type", "PUT", std::nullopt, "[1,2]", "[1,2]"},
        {"PATCH without a body", "PATCH", std::nullopt, std::nullopt, ""},
    };
    auto server = start_server();
    auto http = client(trusting());
    for (const auto& c : cases) {
        // The path is the same each time but the method differs, so every case needs a route of
        // its own.
        server->route(c.method, "/lol-perks/v1/pages", ScriptedResponse{.status = 201});
        auto request = http.new_request(c.method, server->url("/lol-perks/v1/pages"));
        if (c.content_type) {
            request.set_header("Content-Type", *c.content_type);
        }
        if (c.body) {
            request.set_body(*c.body);
        }
        auto fetched = run(http, std::move(request));
        ASSERT_EQ(fetched.failure(), std::nullopt) << c.name << ": " << fetched;
        // The server is shared by the cases, so the latest entry is the one that belongs to this
        // request.
        auto seen = server->requests().back();
        EXPECT_EQ(seen.method, c.method) << c.name;
        EXPECT_EQ(seen.body, c.expected_body) << c.name;
        // For the cases without a type this expects no header at all; curl would otherwise label a
        // body as form data.
        EXPECT_EQ(seen.header("content-type"), c.content_type) << c.name << ": " << seen;
        // curl can announce a body with "Expect: 100-continue" and then wait for the server's
        // go-ahead; the client must not send that.
        EXPECT_EQ(seen.header("expect"), std::nullopt) << c.name << ": " << seen;
    }
}

TEST_F(HttpTest, FailuresBeforeTheHeadHaveDistinctKinds) {
    auto silent = start_server();
    silent->route("GET", "/slow", ScriptedResponse{.delay_before_head = 20s});
    silent->route("GET", "/hangup", ScriptedResponse{.close_without_answer = true});
    auto no_handshake = start_server({"127.0.0.1"}, /*handshake=*/false);

    auto settings = trusting();
    // Well below the request limit, so a stalled handshake ends at 400 ms as connect_timeout. The
    // /slow route gets past the handshake and runs on to 1500 ms, which is response_timeout.
    settings.connect_limit = 400ms;
    settings.request_limit = 1500ms;
    auto http = client(settings);

    struct Case {
        const char* name;
        std::string url;
        HttpErrorKind expected;
    } cases[] = {
        {"nothing listens", "https://127.0.0.1:" + std::to_string(dead_port()) + "/",
         HttpErrorKind::connect_refused},
        {"TCP accepted, handshake never done", no_handshake->url("/"),
         HttpErrorKind::connect_timeout},
        {"connected, no head within the limit", silent->url("/slow"),
         HttpErrorKind::response_timeout},
        {"connected, closed without answer", silent->url("/hangup"),
         HttpErrorKind::response_failed},
    };
    for (const auto& c : cases) {
        auto fetched = get(http, c.url);
        ASSERT_TRUE(fetched.dispatch_error.has_value()) << c.name << ": " << fetched;
        EXPECT_EQ(fetched.dispatch_error->kind, c.expected) << c.name << ": " << fetched;
    }
    // Shows that the TCP connection was made, so the connect timeout came from the handshake and
    // not from an unreachable port.
    EXPECT_GE(no_handshake->connections_accepted(), 1u);
}

TEST_F(HttpTest, HandshakeThatNeverCompletesHitsTheConnectLimitNotTheRequestLimit) {
    auto no_handshake = start_server({"127.0.0.1"}, /*handshake=*/false);
    auto settings = trusting();
    settings.connect_limit = 300ms;
    // Two hundred times the connect limit: if the handshake counted against this one, the test
    // would wait a minute and fail the 30 s check.
    settings.request_limit = 60s;
    auto started = std::chrono::steady_clock::now();
    auto fetched = get(client(settings), no_handshake->url("/"));
    auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(fetched.dispatch_error.has_value()) << fetched;
    EXPECT_EQ(fetched.dispatch_error->kind, HttpErrorKind::connect_timeout) << fetched;
    // Generous: only tells the two limits apart.
    EXPECT_LT(waited, 30s);
}

// The League client's own limits: the request limit would end the stall too, later.
TEST_F(HttpTest, StalledHandshakeUnderShortLimitsIsAConnectTimeout) {
    auto no_handshake = start_server({"127.0.0.1"}, /*handshake=*/false);
    auto settings = trusting();
    settings.connect_limit = 600ms;
    settings.request_limit = 2s;
    // The stall must be reported in the same way when the client also applies its relaxed name
    // rule.
    settings.skip_name_check_for_extra_root = true;
    auto fetched = get(client(settings), no_handshake->url("/"));
    ASSERT_TRUE(fetched.dispatch_error.has_value()) << fetched;
    EXPECT_EQ(fetched.dispatch_error->kind, HttpErrorKind::connect_timeout) << fetched;
}

TEST_F(HttpTest, TricklingBodyRunsIntoTheRequestLimit) {
    auto server = start_server();
    // One byte every 20 ms makes 400 bytes take about 8 s, far beyond the 1 s limit set below, so
    // the limit strikes after roughly 50 bytes.
    server->route("GET", "/trickle",
                  ScriptedResponse{
                      .body = std::string(400, 'x'), .trickle_interval = 20ms, .trickle_bytes = 1});
    auto settings = trusting();
    settings.request_limit = 1s;
    auto fetched = get(client(settings), server->url("/trickle"));
    // The head came in time, so the dispatch succeeded and the timeout belongs to the body. The
    // request limit therefore spans both phases.
    ASSERT_EQ(fetched.dispatch_error, std::nullopt) << fetched;
    EXPECT_EQ(fetched.status, 200);
    ASSERT_TRUE(fetched.body_error.has_value()) << fetched;
    EXPECT_EQ(fetched.body_error->kind, HttpErrorKind::body_timeout) << fetched;
}

TEST_F(HttpTest, BodyReaderStopsAtItsLimit) {
    // Passed to read_body as the largest size it may return: 262144 bytes are accepted and 262145
    // are too_large, whether or not the length was declared.
    constexpr std::size_t limit = 262144;
    struct Case {
        const char* name;
        std::size_t size;
        bool declare_length;
        std::optional<HttpErrorKind> expected;
    } cases[] = {
        {"exactly the limit", limit, true, std::nullopt},
        {"one byte more", limit + 1, true, HttpErrorKind::too_large},
        {"one byte more, length not declared", limit + 1, false, HttpErrorKind::too_large},
        {"far more", 4 * limit, true, HttpErrorKind::too_large},
        {"empty", 0, true, std::nullopt},
    };
    auto server = start_server();
    auto http = client(trusting());
    for (const auto& c : cases) {
        // The size of 262145 occurs twice, so the suffix keeps the route without a declared length
        // apart from the other one.
        std::string path = "/body/" + std::to_string(c.size) + (c.declare_length ? "" : "/open");
        server->route(
            "GET", path,
            ScriptedResponse{.body = std::string(c.size, 'b'), .declare_length = c.declare_length});
        auto fetched = get(http, server->url(path), limit);
        ASSERT_EQ(fetched.dispatch_error, std::nullopt) << c.name << ": " << fetched;
        EXPECT_EQ(fetched.failure(), c.expected) << c.name << ": " << fetched;
        if (!c.expected) {
            EXPECT_EQ(fetched.body.size(), c.size) << c.name;
        }
        // The length comes from the head, so it is known even where the body was refused as too
        // large.
        EXPECT_EQ(fetched.content_length,
                  c.declare_length ? std::optional<std::uint64_t>(c.size) : std::nullopt)
            << c.name;
    }
}

TEST_F(HttpTest, BodyShorterThanDeclaredIsAReadFailure) {
    auto server = start_server();
    // Declares 50 bytes and sends 5. The missing 45 must appear as an error, not as a short but
    // successful body.
    server->route("GET", "/short", ScriptedResponse{.body = "12345", .declared_length = 50});
    auto fetched = get(client(trusting()), server->url("/short"));
    ASSERT_EQ(fetched.dispatch_error, std::nullopt) << fetched;
    EXPECT_EQ(fetched.content_length, 50u);
    ASSERT_TRUE(fetched.body_error.has_value()) << fetched;
    EXPECT_EQ(fetched.body_error->kind, HttpErrorKind::body_failed) << fetched;
}

TEST_F(HttpTest, LargeBodyArrivesWholeWhenTheReaderStartsLate) {
    std::string body;
    // Builds "0,1,2,..." up to at least 3 MiB. The text differs from place to place, so a lost,
    // repeated or swapped piece changes the result, which a run of one letter would not show.
    for (int i = 0; body.size() < 3 * 1024 * 1024; ++i) {
        body += std::to_string(i) + ",";
    }
    auto server = start_server();
    server->route("GET", "/large", ScriptedResponse{.body = body});
    auto http = client(trusting());
    // The coroutine uses the captures through this closure, so the closure is kept in a named
    // variable that outlives the wait below.
    auto task = [&]() -> asio::awaitable<Fetched> {
        auto response =
            co_await http.dispatch_request(http.new_request("GET", server->url("/large")));
        Fetched fetched;
        if (!response) {
            fetched.dispatch_error = response.error();
            co_return fetched;
        }
        // Lets the transfer fill its buffer and hold back before anything is read.
        co_await support::pause_for(300ms);
        // The limit equals the body's size, so a single surplus byte would fail as well.
        auto read = co_await support::read_body(*response, body.size());
        if (read) {
            fetched.body = std::move(*read);
        } else {
            fetched.body_error = read.error();
        }
        co_return fetched;
    };
    auto fetched = await_in_test(runtime, task());
    ASSERT_EQ(fetched.failure(), std::nullopt) << fetched;
    // Compares inside EXPECT_TRUE, so a mismatch prints the size and not two texts of 3 MiB.
    EXPECT_TRUE(fetched.body == body) << "body of " << fetched.body.size() << " bytes differs";
}

// The transfer is over before the first read: its bytes still come first, then its end or the
// failure that cut it short.
TEST_F(HttpTest, BodyThatEndedBeforeTheReaderStartsIsReadInOrder) {
    const struct {
        const char* name;
        std::optional<std::uint64_t> declared_length;
        std::optional<HttpErrorKind> failure;
    } cases[] = {
        {"complete", std::nullopt, std::nullopt},
        {"shorter than declared", 50, HttpErrorKind::body_failed},
    };
    auto server = start_server();
    auto http = client(trusting());
    for (const auto& c : cases) {
        const std::string path = std::string("/ended/") + (c.declared_length ? "short" : "whole");
        // Without a declared length in the case, the five bytes are a complete answer; with 50,
        // the transfer breaks off after them.
        server->route("GET", path,
                      ScriptedResponse{.body = "12345", .declared_length = c.declared_length});
        auto task = [&]() -> asio::awaitable<Fetched> {
            auto response =
                co_await http.dispatch_request(http.new_request("GET", server->url(path)));
            Fetched fetched;
            if (!response) {
                fetched.dispatch_error = response.error();
                co_return fetched;
            }
            // Long enough for five bytes and the end of the transfer to arrive before anything is
            // read.
            co_await support::pause_for(200ms);
            // Reads piece by piece instead of through read_body, because the bytes received before
            // a failure have to be kept. Each read gives an error, an empty optional at the end of
            // the body, or a piece to append.
            for (;;) {
                auto piece = co_await response->next_body_chunk();
                if (!piece) {
                    fetched.body_error = piece.error();
                    co_return fetched;
                }
                if (!*piece) {
                    co_return fetched;
                }
                fetched.body += **piece;
            }
        };
        auto fetched = await_in_test(runtime, task());
        ASSERT_EQ(fetched.dispatch_error, std::nullopt) << c.name << ": " << fetched;
        // Holds for the failing case too: the error may not overtake or replace the bytes that
        // came before it.
        EXPECT_EQ(fetched.body, "12345") << c.name;
        EXPECT_EQ(fetched.failure(), c.failure) << c.name << ": " << fetched;
    }
}

// Reads one piece and drops the response with the rest of the body still coming.
asio::awaitable<bool> read_one_piece(support::HttpClient http, std::string url) {
    auto response = co_await http.dispatch_request(http.new_request("GET", url));
    if (!response) {
        co_return false;
    }
    auto piece = co_await response->next_body_chunk();
    // The response is destroyed as the coroutine ends, and that abandons the transfer.
    co_return piece.has_value();
}

TEST_F(HttpTest, AbandonedResponseLeavesTheClientUsable) {
    auto server = start_server();
    // A thousand bytes at one per 50 ms would take 50 s, so nearly the whole body is still due
    // when the response is dropped.
    server->route(
        "GET", "/endless",
        ScriptedResponse{
            .body = std::string(1000, 'e'), .trickle_interval = 50ms, .trickle_bytes = 1});
    server->route("GET", "/after", ScriptedResponse{.body = "fine"});
    auto http = client(trusting());
    EXPECT_TRUE(await_in_test(runtime, read_one_piece(http, server->url("/endless"))));
    // Uses the same client, which has to serve a new request promptly after the abandoned one.
    auto fetched = get(http, server->url("/after"));
    EXPECT_EQ(fetched.failure(), std::nullopt) << fetched;
    EXPECT_EQ(fetched.body, "fine");
}

TEST_F(HttpTest, ConcurrentRequestsOnOneClientAllComplete) {
    auto server = start_server();
    for (const char* name : {"activeplayer", "playerlist", "gamestats"}) {
        // The delay keeps each answer open for 200 ms, so the three requests overlap on the
        // client.
        server->route("GET", std::string("/liveclientdata/") + name,
                      ScriptedResponse{.body = name, .delay_before_head = 200ms});
    }
    auto http = client(trusting());
    // Declared after the client and the server, so on an early exit the futures are destroyed
    // first, and those from std::async wait for their threads to finish using both.
    std::vector<std::future<Fetched>> pending;
    for (const char* name : {"activeplayer", "playerlist", "gamestats"}) {
        // get blocks its caller, so each request has a thread of its own. The name is captured by
        // value because the loop variable changes while the threads run.
        pending.push_back(std::async(std::launch::async, [&, name] {
            return get(http, server->url(std::string("/liveclientdata/") + name));
        }));
    }
    std::vector<std::string> bodies;
    // Collects in the order of starting, not of finishing, which makes the expected list below
    // fixed.
    for (auto& f : pending) {
        auto fetched = f.get();
        EXPECT_EQ(fetched.failure(), std::nullopt) << fetched;
        bodies.push_back(fetched.body);
    }
    EXPECT_THAT(bodies, ::testing::ElementsAre("activeplayer", "playerlist", "gamestats"));
}

TEST_F(HttpTest, ConnectionIsKeptForTheNextRequestUnlessTheAnswerEndsIt) {
    struct Case {
        const char* name;
        ScriptedResponse answer;
        // Connections expected for the four requests of a case: 1 if the first is reused
        // throughout, 4 if every answer ends its connection.
        std::size_t connections;
    } cases[] = {
        {"length declared", ScriptedResponse{.body = "ok"}, 1},
        {"server closes after answering",
         ScriptedResponse{.body = "ok", .close_after_answer = true}, 4},
        {"body ends with the connection", ScriptedResponse{.body = "ok", .declare_length = false},
         4},
    };
    for (const auto& c : cases) {
        auto server = start_server();
        server->route("GET", "/r", c.answer);
        server->route("POST", "/r", c.answer);
        auto http = client(trusting());
        // Bodies in between show that each request is read exactly to its end.
        std::vector<std::string> sent = {"", "first", "", "second"};
        for (const auto& body : sent) {
            // An empty entry stands for a GET without a body, any other for a POST with that text.
            auto request = http.new_request(body.empty() ? "GET" : "POST", server->url("/r"));
            if (!body.empty()) {
                request.set_body(body);
            }
            auto fetched = run(http, std::move(request));
            EXPECT_EQ(fetched.failure(), std::nullopt) << c.name << ": " << fetched;
            EXPECT_EQ(fetched.body, "ok") << c.name;
        }
        std::vector<std::string> received;
        for (const auto& request : server->requests()) {
            received.push_back(request.body);
        }
        // On a reused connection, bytes left over from one request would be taken as the start of
        // the next, so the recorded bodies must match in content and order.
        EXPECT_EQ(received, sent) << c.name;
        EXPECT_EQ(server->connections_accepted(), c.connections) << c.name;
    }
}

}  // namespace
}  // namespace corvantis::testing
