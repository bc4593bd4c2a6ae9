#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http_test_fixture.hpp"
#include "support/clock.hpp"

// The client's transfers run on the context of the coroutine that awaits them: what that asks
// of the loop which watches curl's sockets.

namespace corvantis::testing {
namespace {

using namespace std::chrono_literals;

std::size_t entries_in(const char* folder) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++count;
    }
    return count;
}

// Waits for the count of open files to come back to `expected`; the server in this process
// closes its side of a connection a moment after the client does.
bool open_files_return_to(std::size_t expected, std::size_t& seen) {
    auto give_up = std::chrono::steady_clock::now() + 10s;
    while ((seen = entries_in("/proc/self/fd")) != expected) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The count of open files once it stays put for a moment.
std::size_t settled_open_files() {
    std::size_t last = entries_in("/proc/self/fd");
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(50ms);
        std::size_t now = entries_in("/proc/self/fd");
        if (now == last) {
            return now;
        }
        last = now;
    }
    return last;
}

// All at once, as the live-data poller does, and each read to its end.
asio::awaitable<std::vector<Fetched>> fetch_all(support::HttpClient http,
                                                std::vector<std::string> urls) {
    auto executor = co_await asio::this_coro::executor;
    struct Shared {
        std::vector<Fetched> fetched;
        std::size_t left;
    };
    auto shared = std::make_shared<Shared>(Shared{std::vector<Fetched>(urls.size()), urls.size()});
    asio::steady_timer done(executor, asio::steady_timer::time_point::max());
    for (std::size_t i = 0; i < urls.size(); ++i) {
        auto one = [](support::HttpClient http, std::string url, std::shared_ptr<Shared> shared,
                      std::size_t i, asio::steady_timer& done) -> asio::awaitable<void> {
            shared->fetched[i] = co_await fetch(http, http.new_request("GET", url));
            if (--shared->left == 0) {
                done.cancel();
            }
        };
        asio::co_spawn(executor, one(http, urls[i], shared, i, done), asio::detached);
    }
    while (shared->left > 0) {
        co_await done.async_wait(support::use_tuple);
    }
    co_return std::move(shared->fetched);
}

class HttpEventLoopTest : public HttpTest {
protected:
    // One worker, as the program runs: every transfer shares that thread.
    support::Runtime one_worker{1};
};

TEST_F(HttpEventLoopTest, TransfersRunOnTheAwaitingContextWithNoThreadOfTheClientsOwn) {
    auto server = start_server();
    for (const char* name : {"activeplayer", "playerlist", "gamestats"}) {
        server->route("GET", std::string("/liveclientdata/") + name,
                      ScriptedResponse{.body = name});
    }
    const std::size_t threads_before = entries_in("/proc/self/task");
    auto http = client(trusting());
    std::vector<std::string> urls;
    for (const char* name : {"activeplayer", "playerlist", "gamestats"}) {
        urls.push_back(server->url(std::string("/liveclientdata/") + name));
    }
    auto fetched = await_in_test(one_worker, fetch_all(http, urls));
    std::vector<std::string> bodies;
    for (const auto& one : fetched) {
        EXPECT_EQ(one.failure(), std::nullopt) << one;
        bodies.push_back(one.body);
    }
    EXPECT_THAT(bodies, ::testing::ElementsAre("activeplayer", "playerlist", "gamestats"));
    // Counted while the client and its kept connections are still alive.
    EXPECT_EQ(entries_in("/proc/self/task"), threads_before);
}

TEST_F(HttpEventLoopTest, ManyTransfersAtOnceOnOneWorkerAllProgressTogether) {
    constexpr std::size_t kTransfers = 24;
    auto server = start_server();
    HttpsTestServer* seen_by = server.get();
    std::vector<std::string> urls;
    for (std::size_t i = 0; i < kTransfers; ++i) {
        std::string path = "/many/" + std::to_string(i);
        // Each body stops after its first byte until every request has arrived: a client that
        // ran them one after another would never send the last.
        server->route("GET", path,
                      ScriptedResponse{.body = "body " + std::to_string(i),
                                       .trickle_interval = 5ms,
                                       .trickle_bytes = 2,
                                       .hold_body = [seen_by, kTransfers] {
                                           return seen_by->requests().size() < kTransfers;
                                       }});
        urls.push_back(server->url(path));
    }
    auto fetched = await_in_test(one_worker, fetch_all(client(trusting()), urls), 30s);
    ASSERT_EQ(fetched.size(), kTransfers);
    for (std::size_t i = 0; i < kTransfers; ++i) {
        EXPECT_EQ(fetched[i].failure(), std::nullopt) << i << ": " << fetched[i];
        EXPECT_EQ(fetched[i].body, "body " + std::to_string(i)) << i;
    }
}

// A socket that curl closes gives its number to the next one it opens; the loop must watch that
// one afresh, never through what it knew of the old one, and never close curl's sockets itself.
TEST_F(HttpEventLoopTest, SocketNumbersThatCurlReusesAreWatchedAfresh) {
    auto server = start_server();
    server->route("GET", "/closing", ScriptedResponse{.body = "ok", .close_after_answer = true});
    server->route("GET", "/kept", ScriptedResponse{.body = "ok"});
    auto http = client(trusting());
    std::size_t files_after_first_round = 0;
    std::size_t accepted_before = 0;
    for (int round = 0; round < 6; ++round) {
        // Beside a kept connection, so the numbers are not simply the lowest free ones.
        std::vector<std::string> urls(4, server->url("/closing"));
        urls.push_back(server->url("/kept"));
        auto fetched = await_in_test(one_worker, fetch_all(http, urls), 30s);
        for (std::size_t i = 0; i < fetched.size(); ++i) {
            ASSERT_EQ(fetched[i].failure(), std::nullopt)
                << "round " << round << ", " << i << ": " << fetched[i];
            EXPECT_EQ(fetched[i].body, "ok");
        }
        // The one connection kept from the round before served one of the five: curl's kept
        // sockets outlive the loop's watch on them.
        if (round > 0) {
            EXPECT_EQ(server->connections_accepted() - accepted_before, 4u) << "round " << round;
        }
        accepted_before = server->connections_accepted();
        if (round == 0) {
            files_after_first_round = settled_open_files();
        }
    }
    // Every closed connection gave its file back.
    std::size_t seen = 0;
    EXPECT_TRUE(open_files_return_to(files_after_first_round, seen))
        << "open files: " << seen << ", " << files_after_first_round << " after the first round";
}

asio::awaitable<std::size_t> drop_mid_body(support::HttpClient http, std::string url,
                                           std::size_t& files_while_reading) {
    auto response = co_await http.dispatch_request(http.new_request("GET", url));
    if (!response) {
        co_return 0;
    }
    auto piece = co_await response->next_body_chunk();
    files_while_reading = entries_in("/proc/self/fd");
    std::size_t read = piece && *piece ? (*piece)->size() : 0;
    { auto dropped = std::move(*response); }
    co_return read;
}

TEST_F(HttpEventLoopTest, ResponseDroppedMidBodyClosesItsConnection) {
    auto server = start_server();
    server->route(
        "GET", "/endless",
        ScriptedResponse{
            .body = std::string(2000, 'e'), .trickle_interval = 20ms, .trickle_bytes = 1});
    server->route("GET", "/after", ScriptedResponse{.body = "fine"});
    server->route("GET", "/closing", ScriptedResponse{.body = "ok", .close_after_answer = true});
    auto http = client(trusting());
    // Makes the context's reactor and the client's loop there, whose files would otherwise
    // appear with the request below, and keeps no connection.
    ASSERT_EQ(
        await_in_test(one_worker, fetch(http, http.new_request("GET", server->url("/closing"))))
            .failure(),
        std::nullopt);
    const std::size_t files_before = settled_open_files();
    std::size_t files_while_reading = 0;
    EXPECT_GT(await_in_test(one_worker,
                            drop_mid_body(http, server->url("/endless"), files_while_reading)),
              0u);
    // The client's socket and the server's side of it were open while the body came.
    EXPECT_GE(files_while_reading, files_before + 2);
    std::size_t seen = 0;
    EXPECT_TRUE(open_files_return_to(files_before, seen))
        << "open files: " << seen << ", " << files_before << " before";
    auto fetched =
        await_in_test(one_worker, fetch(http, http.new_request("GET", server->url("/after"))));
    EXPECT_EQ(fetched.failure(), std::nullopt) << fetched;
    EXPECT_EQ(fetched.body, "fine");
}

// As the updater does: each check on an io_context of its own, run until it has nothing left.
TEST_F(HttpEventLoopTest, OneClientServesContextsOneAfterAnotherAndSideBySide) {
    auto server = start_server();
    server->route("GET", "/r", ScriptedResponse{.body = "ok"});
    auto http = client(trusting());
    for (int round = 0; round < 3; ++round) {
        asio::io_context io(1);
        std::optional<Fetched> fetched;
        asio::co_spawn(io, fetch(http, http.new_request("GET", server->url("/r"))),
                       [&](std::exception_ptr, Fetched outcome) { fetched = std::move(outcome); });
        // Ends by itself once the request is done: the loop leaves no wait behind.
        auto ran = std::async(std::launch::async, [&io] { io.run(); });
        ASSERT_EQ(ran.wait_for(20s), std::future_status::ready) << "round " << round;
        ASSERT_TRUE(fetched.has_value()) << "round " << round;
        EXPECT_EQ(fetched->failure(), std::nullopt) << "round " << round << ": " << *fetched;
        EXPECT_EQ(fetched->body, "ok");
    }
    auto beside = await_in_test(runtime, fetch(http, http.new_request("GET", server->url("/r"))));
    auto on_one =
        await_in_test(one_worker, fetch(http, http.new_request("GET", server->url("/r"))));
    EXPECT_EQ(beside.failure(), std::nullopt) << beside;
    EXPECT_EQ(on_one.failure(), std::nullopt) << on_one;
}

}  // namespace
}  // namespace corvantis::testing
