// Commands on a thread acting as the main thread while runtime workers change the same state:
// no worker may wait for the main thread while it holds Companion. Run under ThreadSanitizer
// too (a build with -DCORVANTIS_SANITIZE=thread).

#include <gtest/gtest.h>

#include <asio/awaitable.hpp>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/commands.hpp"
#include "core/companion_state.hpp"
#include "core/overlay_control.hpp"
#include "support/clock.hpp"
#include "support/fake_shell.hpp"
#include "support/runtime.hpp"

namespace corvantis::core {
namespace {

using nlohmann::json;

// What a background task does in one cycle: change members, ask for a window change and
// query a window, all with the lock held, then emit and let go.
asio::awaitable<void> background_holder(shell::Shell& shell, Companion& companion, int cycles,
                                        std::atomic<int>& finished) {
    for (int i = 0; i < cycles; ++i) {
        {
            auto guard = companion.lock();
            if (guard) {
                auto& state = **guard;
                state.client.phase = (i % 2 == 0) ? "ChampSelect" : "Lobby";
                state.augmentChoices.clear();
                (void)shell.show(shell::overlay_window_label);
                (void)shell.outer_size(shell::overlay_window_label);
                emit_state(shell, state);
            }
        }
        co_await support::pause_for(std::chrono::microseconds(200));
    }
    finished.fetch_add(1);
}

TEST(StateThreading, CommandsOnMainAndTasksOnWorkersNeverDeadlockAndEmitInOrder) {
    constexpr int tasks = 3;
    constexpr int cycles = 60;
    constexpr int rounds = 60;

    support::Runtime runtime(3);
    testing::FakeShell shell;
    shell.use_runtime(runtime);
    shell.set_main_mode(testing::FakeShell::MainMode::queued);
    auto& companion = shell.register_state(std::make_shared<Companion>());

    std::atomic<int> finished{0};
    std::vector<testing::RecordedReply> replies(rounds * 3);
    bool main_done = false;

    std::thread main_thread([&] {
        shell.become_main_thread();
        for (int i = 0; i < tasks; ++i) {
            runtime.spawn(background_holder(shell, companion, cycles, finished));
        }
        for (int round = 0; round < rounds; ++round) {
            auto preview = testing::make_invocation("set_preview", {{"enabled", round % 2 == 0}},
                                                    replies[round * 3]);
            dispatch_command(shell, preview);
            auto augments = testing::make_invocation(
                "set_augment_choices", {{"ids", json::array({"mayhem-" + std::to_string(round)})}},
                replies[round * 3 + 1]);
            dispatch_command(shell, augments);
            auto state =
                testing::make_invocation("get_state", json::object(), replies[round * 3 + 2]);
            dispatch_command(shell, state);
            shell.run_pending();
        }
        main_done =
            shell.run_until([&] { return finished.load() == tasks; }, std::chrono::seconds(60));
        shell.run_pending();
    });
    main_thread.join();
    runtime.stop();

    ASSERT_TRUE(main_done) << "the background holders did not finish";
    EXPECT_TRUE(runtime.task_failures().empty());
    for (std::size_t i = 0; i < replies.size(); ++i) {
        ASSERT_EQ(replies[i].count(), 1u) << "call " << i;
        EXPECT_EQ(replies[i].answer()->kind, shell::Reply::Kind::value) << *replies[i].answer();
    }

    // Emissions happen with the lock held, so the pages see revisions 1, 2, 3, ... in order.
    const auto events = shell.emissions_of("companion-state");
    ASSERT_EQ(events.size(), static_cast<std::size_t>(tasks * cycles + rounds * 2));
    for (std::size_t i = 0; i < events.size(); ++i) {
        ASSERT_EQ(json::parse(events[i].payload).at("revision"), i + 1) << "event " << i;
    }
    // Window requests from workers were carried out on the main thread.
    const auto shows = shell.calls_of("show");
    ASSERT_EQ(shows.size(), static_cast<std::size_t>(tasks * cycles));
    for (const auto& call : shows) {
        EXPECT_TRUE(call.on_main) << call;
    }
    EXPECT_TRUE(shell.window("overlay").visible);
}

// A worker's request is posted to the main thread and a main-thread request acts at once; the
// one whose caller held the lock later must still be the one that stands.
TEST(StateThreading, WindowRequestsTakeEffectInTheOrderTheLockWasHeld) {
    struct Case {
        bool from_worker;
        bool then_on_main;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        testing::FakeShell shell;
        shell.set_main_mode(testing::FakeShell::MainMode::queued);
        auto& companion = shell.register_state(std::make_shared<Companion>());
        shell.edit_window("overlay", [&](testing::FakeWindow& w) { w.visible = !c.from_worker; });

        std::thread worker(
            [&] { EXPECT_TRUE(set_overlay_visibility(shell, companion, c.from_worker)); });
        worker.join();
        EXPECT_TRUE(set_overlay_visibility(shell, companion, c.then_on_main));
        shell.run_pending();

        EXPECT_EQ(shell.window("overlay").visible, c.then_on_main) << "after " << c.from_worker;
        auto guard = companion.lock();
        ASSERT_TRUE(guard);
        EXPECT_EQ((*guard)->visible, c.then_on_main);
        std::vector<std::string> order;
        for (const auto& call : shell.calls()) {
            if (call.op == "show" || call.op == "hide") {
                order.push_back(call.op);
            }
        }
        EXPECT_EQ(order, (std::vector<std::string>{c.from_worker ? "show" : "hide",
                                                   c.then_on_main ? "show" : "hide"}));
    }
}

}  // namespace
}  // namespace corvantis::core
