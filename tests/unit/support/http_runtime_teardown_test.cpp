#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "http_test_fixture.hpp"

namespace corvantis::testing {
namespace {

using namespace std::chrono_literals;

// Set when the coroutine frame that holds it is destroyed.
class FrameMark {
public:
    explicit FrameMark(std::shared_ptr<std::atomic<bool>> gone) : gone_(std::move(gone)) {}
    FrameMark(FrameMark&& other) noexcept = default;
    ~FrameMark() {
        if (gone_) {
            gone_->store(true);
        }
    }

private:
    std::shared_ptr<std::atomic<bool>> gone_;
};

// Owns its client, as a long-lived polling task owns its link.
asio::awaitable<void> ask_forever(support::HttpClient http, std::string url, FrameMark mark) {
    auto response = co_await http.dispatch_request(http.new_request("GET", url));
    (void)response;
    (void)mark;
}

template <class Condition>
bool eventually(Condition condition) {
    auto give_up = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST_F(HttpTest, RuntimeStoppedUnderAnUnansweredRequestUnwindsItsTask) {
    struct Case {
        const char* name;
        bool handshake;    // false: the TLS handshake never completes
        bool keep_client;  // the client also outlives the runtime
    } cases[] = {
        {"no answer, task owns the client", true, false},
        {"no handshake, task owns the client", false, false},
        {"no answer, client outlives the runtime", true, true},
        {"no handshake, client outlives the runtime", false, true},
    };
    for (const auto& c : cases) {
        auto server = start_server({"127.0.0.1"}, c.handshake);
        server->route("GET", "/", ScriptedResponse{.delay_before_head = 20s});
        // Long enough that the request is still open when the runtime stops, also on a busy
        // machine; short enough to wait out below.
        auto settings = trusting();
        settings.connect_limit = 3s;
        settings.request_limit = 3s;
        std::optional<support::HttpClient> kept = client(settings);
        auto gone = std::make_shared<std::atomic<bool>>(false);
        {
            support::Runtime doomed(2);
            doomed.spawn(ask_forever(*kept, server->url("/"), FrameMark(gone)));
            if (!c.keep_client) {
                kept.reset();
            }
            ASSERT_TRUE(eventually([&] {
                return c.handshake ? !server->requests().empty()
                                   : server->connections_accepted() > 0;
            })) << c.name
                << ": the request never reached the server";
            doomed.stop();
            EXPECT_FALSE(gone->load()) << c.name << ": the task ended before its request did";
        }
        EXPECT_TRUE(gone->load()) << c.name << ": the task outlived its runtime";
        // Past both limits: the engine, where still alive, gives up on the request now.
        std::this_thread::sleep_for(3500ms);
        kept.reset();
        server->stop();
    }
}

}  // namespace
}  // namespace corvantis::testing
