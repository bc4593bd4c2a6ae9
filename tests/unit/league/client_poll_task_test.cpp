#include "core/client_poll_task.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "support/fake_league_client.hpp"
#include "support/fake_shell.hpp"
#include "support/runtime.hpp"

namespace corvantis::core {
namespace {

using nlohmann::json;

std::size_t count_of(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::ranges::count(lines, line));
}

// The task against a fake client in champion select whose player hovers a champion and then
// picks another: one snapshot per change, none while nothing changes.
TEST(ClientPollTask, SendsOneSnapshotPerChangeAndNoneWhileNothingChanges) {
    testing::FakeLeagueClient league;
    const auto hover = testing::champ_select_session(5, {{"championPickIntent", 64}});
    const auto pick = testing::champ_select_session(5, {{"championId", 103}});
    league.in_champ_select(420, {testing::json_answer(hover), testing::json_answer(pick)});

    support::Runtime runtime(2);
    testing::FakeShell shell;
    shell.use_runtime(runtime);
    auto& companion = shell.register_state(std::make_shared<Companion>());
    {
        auto state = companion.lock();
        ASSERT_TRUE(state);
        (*state)->referencePinned = true;
    }
    runtime.spawn(client_poll_task(shell, league.link(runtime.blocking_pool())));

    // Four readings at the champion-select pace: hover, pick, pick, pick.
    ASSERT_TRUE(shell.run_until(
        [&] { return count_of(league.request_lines(), "GET /lol-champ-select/v1/session") >= 4; },
        std::chrono::seconds(15)));
    runtime.stop();

    const auto snapshots = shell.emissions_of("companion-state");
    ASSERT_EQ(snapshots.size(), 2u);
    const auto first = json::parse(snapshots[0].payload);
    const auto second = json::parse(snapshots[1].payload);
    EXPECT_EQ(first["revision"], 1);
    EXPECT_EQ(first["client"]["selection"]["championId"], 64);
    EXPECT_EQ(first["referencePinned"], false) << "entering champion select releases the pin";
    EXPECT_EQ(second["revision"], 2);
    EXPECT_EQ(second["client"]["selection"]["championId"], 103);
    EXPECT_EQ(second["client"]["selection"]["selected"], true);
    EXPECT_EQ(second["client"]["queueId"], 420);
}

void break_lock(Companion& companion) {
    try {
        auto state = companion.lock();
        throw std::runtime_error("a holder fails");
    } catch (const std::runtime_error&) {
    }
}

// A broken Companion lock: every reading is dropped, nothing is sent, and the task keeps
// reading at its pace.
TEST(ClientPollTask, DropsReadingsWhileTheLockIsBrokenAndKeepsPolling) {
    testing::FakeLeagueClient league;
    league.in_champ_select(
        420, {testing::json_answer(testing::champ_select_session(5, {{"championId", 103}}))});
    support::Runtime runtime(2);
    testing::FakeShell shell;
    shell.use_runtime(runtime);
    auto& companion = shell.register_state(std::make_shared<Companion>());
    break_lock(companion);
    ASSERT_FALSE(companion.lock().has_value());
    runtime.spawn(client_poll_task(shell, league.link(runtime.blocking_pool())));

    EXPECT_TRUE(shell.run_until(
        [&] { return count_of(league.request_lines(), "GET /lol-gameflow/v1/session") >= 3; },
        std::chrono::seconds(15)))
        << "the task stopped after a dropped reading";
    runtime.stop();
    EXPECT_TRUE(shell.emissions_of("companion-state").empty());
}

// A cycle that throws (here its clock) is dropped; the next one reads and sends as usual.
TEST(ClientPollTask, OutlivesACycleThatThrows) {
    testing::FakeLeagueClient league;
    league.in_champ_select(
        420, {testing::json_answer(testing::champ_select_session(5, {{"championId", 103}}))});
    support::Runtime runtime(2);
    testing::FakeShell shell;
    shell.use_runtime(runtime);
    shell.register_state(std::make_shared<Companion>());
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto link = league.link(runtime.blocking_pool(), [calls] {
        // The first call is the link's own, when it is made.
        if (calls->fetch_add(1) == 1) {
            throw std::bad_alloc();
        }
        return support::monotonic_now();
    });
    runtime.spawn(client_poll_task(shell, std::move(link)));

    EXPECT_TRUE(shell.run_until([&] { return !shell.emissions_of("companion-state").empty(); },
                                std::chrono::seconds(20)));
    runtime.stop();
    const auto snapshots = shell.emissions_of("companion-state");
    ASSERT_FALSE(snapshots.empty());
    EXPECT_EQ(json::parse(snapshots.front().payload)["client"]["selection"]["championId"], 103);
}

}  // namespace
}  // namespace corvantis::core
