// The live-data poller's decisions and one cycle against the fake shell and the fake game.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "core/companion_state.hpp"
#include "core/live_poll_task.hpp"
#include "core/live_transitions.hpp"
#include "core/overlay_control.hpp"
#include "league/client_link.hpp"
#include "support/fake_league_client.hpp"
#include "support/fake_live_game.hpp"
#include "support/fake_shell.hpp"
#include "support/https_test_server.hpp"
#include "support/runtime.hpp"
#include "support/test_certificates.hpp"

namespace corvantis::core {
namespace {

using namespace std::chrono_literals;
using league::LiveFailure;
using league::LiveStats;

// Leaves everything but the champion key and the game time the same, so two calls with equal
// arguments give equal readings and any difference in a test comes from those two values.
LiveStats stats(std::string key, double game_time) {
    LiveStats s;
    s.riotId = "Corvantis#EUW";
    s.championKey = std::move(key);
    s.gameTime = game_time;
    return s;
}

// One state and one memory run through the whole sequence, so each step starts from what the step
// before left and the order cannot change. LiveApplied holds changed first and then show_overlay:
// true asks to show, false asks to hide, and empty leaves the overlay alone.
TEST(LiveTransitions, MatchStartChangesAndEnd) {
    CompanionState state;
    LiveMemory memory;
    state.referencePinned = true;
    state.preview = true;
    state.augmentChoices = {"mayhem-1"};

    // A fresh state already counts as waiting, so this failure brings no news.
    EXPECT_EQ(apply_live_outcome(state, memory, LiveFailure::waiting), LiveApplied{})
        << "a steady waiting changes nothing";

    // Nothing is remembered yet, so there is no earlier champion key to differ from and the
    // augments stay, while the pin and the preview are cleared.
    EXPECT_EQ(apply_live_outcome(state, memory, stats("Jinx", 10)), (LiveApplied{true, true}));
    EXPECT_EQ(state.connection, "live");
    EXPECT_FALSE(state.referencePinned);
    EXPECT_FALSE(state.preview);
    EXPECT_EQ(state.augmentChoices.size(), 1u) << "augments go only with a new champion key";

    // Pinned again so that the later steps show which reading clears it.
    state.referencePinned = true;
    EXPECT_EQ(apply_live_outcome(state, memory, stats("Jinx", 10)), LiveApplied{})
        << "an unchanged reading sends nothing";
    EXPECT_EQ(apply_live_outcome(state, memory, stats("Jinx", 1500)), (LiveApplied{true, {}}));
    // 1500 to 1470 is exactly 30 s back, the largest drop that still counts as the same match.
    EXPECT_EQ(apply_live_outcome(state, memory, stats("Jinx", 1470)), (LiveApplied{true, {}}));
    EXPECT_TRUE(state.referencePinned) << "a drop of 30 s is the same match";
    EXPECT_EQ(state.augmentChoices.size(), 1u) << "the same match keeps the augments";
    // 1470 to 1439 is 31 s back, one past the limit. The connection was live already, so a match
    // that begins this way asks for no show, although autoShow made the first one do so.
    EXPECT_EQ(apply_live_outcome(state, memory, stats("Jinx", 1439)), (LiveApplied{true, {}}));
    EXPECT_FALSE(state.referencePinned) << "a drop over 30 s is a new match";
    EXPECT_TRUE(state.augmentChoices.empty()) << "a new match empties the augments";

    // The time moves on by 1 s here, from 1439 to 1440, so the new key alone has to empty the
    // augments.
    state.augmentChoices = {"mayhem-2"};
    EXPECT_EQ(apply_live_outcome(state, memory, stats("Lux", 1440)), (LiveApplied{true, {}}));
    EXPECT_TRUE(state.augmentChoices.empty()) << "a new champion key empties the augments";

    state.augmentChoices = {"mayhem-2"};
    // Leaving live asks to hide the overlay and drops the reading, but the augments wait until the
    // next reading tells whether the match is the same.
    EXPECT_EQ(apply_live_outcome(state, memory, LiveFailure::unavailable),
              (LiveApplied{true, false}));
    EXPECT_EQ(state.connection, "unavailable");
    EXPECT_FALSE(state.live);
    EXPECT_EQ(state.augmentChoices.size(), 1u) << "a pause may be a glitch in the same match";
    EXPECT_EQ(apply_live_outcome(state, memory, LiveFailure::waiting), (LiveApplied{true, {}}))
        << "another failure kind is a change, without hiding again";
}

// With autoShow off, going live is a change without a show request. The failure between 100 s and
// 105 s must not clear the memory: without the earlier reading, the one at 105 s would pass for a
// match start and clear the pin.
TEST(LiveTransitions, AutoShowOffAndTheMemorySurvivingFailures) {
    CompanionState state;
    state.preferences.autoShow = false;
    LiveMemory memory;
    EXPECT_EQ(apply_live_outcome(state, memory, stats("Jinx", 100)), (LiveApplied{true, {}}));
    apply_live_outcome(state, memory, LiveFailure::waiting);
    state.referencePinned = true;
    apply_live_outcome(state, memory, stats("Jinx", 105));
    EXPECT_TRUE(state.referencePinned) << "the same champion after a pause is the same match";
}

// The player opened the overlay (autoShow off) and chose augments; one cycle fails, then the
// game answers again.
TEST(LiveTransitions, APauseInAMatchKeepsTheAugmentsAndTheOverlay) {
    // Each case starts from Jinx at 100 s. A return at 70 is exactly 30 s back and still the same
    // match, a return at 10 is 90 s back and a new one, and Lux at 103 is new by its key although
    // the time fits. The show field is the request expected when the game answers again, empty for
    // none.
    const struct {
        const char* name;
        bool auto_show;
        bool shown_at_pause;
        LiveStats after;
        bool augments_kept;
        std::optional<bool> show;
    } cases[] = {
        {"the same match, 3 s on", false, true, stats("Jinx", 103), true, true},
        {"the same match, the overlay hidden at the pause", false, false, stats("Jinx", 103), true,
         std::nullopt},
        {"the same match, the game time 30 s back", false, true, stats("Jinx", 70), true, true},
        {"a new match of the same champion", false, true, stats("Jinx", 10), false, std::nullopt},
        {"a new match of another champion", false, true, stats("Lux", 103), false, std::nullopt},
        {"a new match with autoShow on", true, false, stats("Lux", 5), false, true},
    };
    for (const auto& c : cases) {
        CompanionState state;
        state.preferences.autoShow = c.auto_show;
        LiveMemory memory;
        apply_live_outcome(state, memory, stats("Jinx", 100));
        // apply_live_outcome answers with a request, so the test writes visible itself, here and
        // after the hide, in place of the caller that would carry the request out.
        state.visible = c.shown_at_pause;
        state.augmentChoices = {"mayhem-1", "mayhem-7"};

        EXPECT_EQ(apply_live_outcome(state, memory, LiveFailure::unavailable).show_overlay,
                  std::optional(false))
            << c.name << ": the pause hides the overlay";
        state.visible = false;
        // The same failure again is no change. By now visible is false, and this second call must
        // not overwrite the memory that the overlay was shown when the pause began, or the first
        // case would lose its show request below.
        EXPECT_EQ(apply_live_outcome(state, memory, LiveFailure::unavailable), LiveApplied{})
            << c.name;
        EXPECT_EQ(state.augmentChoices.size(), 2u) << c.name << ": kept through the pause";

        // This reading is judged against the one at 100 s from before the pause, not against the
        // failures in between.
        const auto applied = apply_live_outcome(state, memory, c.after);
        EXPECT_TRUE(applied.changed) << c.name;
        EXPECT_EQ(applied.show_overlay, c.show) << c.name;
        EXPECT_EQ(state.augmentChoices.size(), c.augments_kept ? 2u : 0u) << c.name;
        // Only the pause that just ended brings the overlay back.
        apply_live_outcome(state, memory, LiveFailure::waiting);
        // The show request above was not carried out, so visible is still false when this second
        // pause begins. The reading then has nothing to restore, and a show request can come from
        // autoShow alone.
        EXPECT_EQ(apply_live_outcome(state, memory, c.after).show_overlay,
                  c.auto_show ? std::optional(true) : std::nullopt)
            << c.name << ": a pause begun with the overlay hidden";
    }
}

// The next start is the later of two instants: the start plus the period (500 ms after a live
// reading, 2 s otherwise) and the end of the update plus 50 ms. An update ending at 1200 ms gives
// 1250 ms; one ending at 450 ms meets the period exactly at 500 ms.
TEST(LiveTransitions, Cadence) {
    const support::MonotonicInstant start{10s};
    const struct {
        const char* name;
        bool produced;
        // Both this and next are offsets from the start of the cycle.
        std::chrono::milliseconds update_end;
        std::chrono::milliseconds next;
    } cases[] = {
        {"live: 500 ms after the start", true, 30ms, 500ms},
        {"otherwise: 2 s after the start", false, 30ms, 2000ms},
        {"a slow live cycle: 50 ms after its update", true, 1200ms, 1250ms},
        {"a slow cycle otherwise", false, 1990ms, 2040ms},
        {"exactly at the period", true, 450ms, 500ms},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(next_live_cycle(start, c.produced, start + c.update_end) - start,
                  std::chrono::duration_cast<support::MonotonicClock::duration>(c.next))
            << c.name;
    }
}

// Runs real HTTPS requests against a local server that plays the game, and applies the results to
// the fake shell. The tests call cycle() step by step, so they need not wait for the poll period.
class LivePollTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Points at the state the shell holds, so the test and the code it calls lock the same
        // object.
        companion_ = &shell_.register_state(std::make_shared<Companion>());
        game_.play(std::nullopt);
    }
    // Reads the game to the end on the runtime, then applies the outcome on the test's own thread.
    // memory_ carries over from one cycle to the next, which is what makes a new match or a pause
    // visible.
    void cycle() {
        auto outcome = testing::run_task(runtime_, read_live_outcome(http_, game_.base_url()));
        apply_live_cycle(shell_, memory_, std::move(outcome));
    }
    // Returns a copy and gives the lock back at once, so an expectation never holds it when the
    // next cycle needs it.
    CompanionState state() { return **companion_->lock(); }
    std::size_t snapshots() const { return shell_.emissions_of("companion-state").size(); }

    // Members are built in this order: the server takes its certificate from the authority, the
    // game needs the server, and the client is built with the authority's root so that it accepts
    // the server.
    testing::TestAuthority authority_{"Live Test Root"};
    testing::HttpsTestServer server_{testing::HttpsTestServerOptions{
        .certificate = authority_.issue_server_certificate({"rclient"})}};
    testing::FakeLiveGame game_{server_};
    support::HttpClient http_ = league::build_client_http(authority_.root_pem()).value();
    support::Runtime runtime_{2};
    testing::FakeShell shell_;
    Companion* companion_ = nullptr;
    LiveMemory memory_;
};

TEST_F(LivePollTest, TheScriptedMatch) {
    const auto script = testing::scripted_match();
    cycle();  // loading: 404
    EXPECT_EQ(state().connection, "waiting");
    EXPECT_EQ(snapshots(), 0u);

    {
        // The braces release the lock before the next cycle has to take it. Editing the state this
        // way sends no snapshot, so the counts below come from the cycles.
        auto guard = companion_->lock();
        (*guard)->referencePinned = true;
        (*guard)->augmentChoices = {"mayhem-3"};
    }
    game_.play(script[1]);
    cycle();
    EXPECT_EQ(state().connection, "live");
    EXPECT_TRUE(state().visible) << "autoShow shows the overlay on match start";
    EXPECT_FALSE(state().referencePinned);
    EXPECT_EQ(snapshots(), 1u);
    cycle();
    EXPECT_EQ(snapshots(), 1u) << "an unchanged reading sends nothing";

    game_.play(script[2]);
    cycle();
    EXPECT_EQ(state().live->kills, 4u);
    EXPECT_EQ(snapshots(), 2u);

    { (*companion_->lock())->referencePinned = true; }
    // The drop of 1480 s is far over the 30 s limit, so the pin set above is cleared with no
    // failure in between.
    game_.play(script[3]);
    cycle();
    EXPECT_FALSE(state().referencePinned) << "the game time dropped from 1500 s to 20 s";
    EXPECT_TRUE(state().augmentChoices.empty()) << "a new match";
    { (*companion_->lock())->augmentChoices = {"mayhem-4"}; }

    game_.play(script[4]);
    cycle();
    EXPECT_EQ(state().connection, "waiting");
    EXPECT_FALSE(state().live);
    EXPECT_FALSE(state().visible) << "leaving the match hides the overlay";
    // The state's flag and the window itself are checked separately, since hiding has to change
    // both.
    EXPECT_FALSE(shell_.window("overlay").visible);
    EXPECT_EQ(state().augmentChoices.size(), 1u) << "kept until a new match is seen";
    // One snapshot for each cycle that changed something: the match start, the new kills, the
    // second match and its end.
    EXPECT_EQ(snapshots(), 4u);
    cycle();
    EXPECT_EQ(snapshots(), 4u);
}

// A glitch of 3 s in a match the player watches with the overlay they opened (autoShow off):
// the game answers 500, then the match goes on.
TEST_F(LivePollTest, AugmentsAndTheOverlayOutlastAPauseInTheSameMatch) {
    {
        // Turned off before the first match, so a later show can come from the resumed match and
        // not from autoShow.
        auto guard = companion_->lock();
        (*guard)->preferences.autoShow = false;
    }
    testing::LiveMatch match;
    match.gameTime = 600;
    game_.play(match);
    cycle();
    ASSERT_EQ(state().connection, "live");
    EXPECT_FALSE(state().visible);
    {
        auto guard = companion_->lock();
        // This call takes the state itself rather than the Companion, so the lock is held around
        // it.
        ASSERT_EQ(apply_overlay_visibility(shell_, **guard, true), Status{});
        (*guard)->augmentChoices = {"mayhem-12", "mayhem-40"};
    }

    // An error status gives unavailable, whereas the 404 of a game without a match gives waiting.
    game_.fail_with(500);
    cycle();
    EXPECT_EQ(state().connection, "unavailable");
    EXPECT_FALSE(state().visible) << "hidden while the game does not answer";
    // A second failed cycle finds the overlay already hidden and must still leave it due to
    // return.
    cycle();
    match.gameTime = 603;
    game_.play(match);
    cycle();
    EXPECT_EQ(state().connection, "live");
    EXPECT_TRUE(state().visible) << "shown again with the same match";
    EXPECT_TRUE(shell_.window("overlay").visible);
    EXPECT_EQ(state().augmentChoices, (std::vector<std::string>{"mayhem-12", "mayhem-40"}));

    // The next match: the game time starts again.
    game_.play(std::nullopt);
    // The overlay is visible when this pause begins, so it would come back if the next reading
    // belonged to the same match. From 603 s to 15 s is 588 s back, so it does not.
    cycle();
    match.gameTime = 15;
    game_.play(match);
    cycle();
    EXPECT_EQ(state().connection, "live");
    EXPECT_TRUE(state().augmentChoices.empty()) << "a new match empties the augments";
    EXPECT_FALSE(state().visible) << "with autoShow off, only the same match shows it again";
}

// A cycle that throws (here its clock) is dropped; the task goes on and follows the match.
TEST_F(LivePollTest, TheTaskOutlivesACycleThatThrows) {
    game_.play(testing::LiveMatch{});
    shell_.use_runtime(runtime_);
    // Shared by the test and the clock passed to the task, and atomic because the task counts on a
    // runtime thread while the test reads.
    auto calls = std::make_shared<std::atomic<int>>(0);
    runtime_.spawn(live_poll_task(shell_, http_, game_.base_url(), [calls] {
        // fetch_add returns the value before the addition, so the first call alone throws.
        if (calls->fetch_add(1) == 0) {
            throw std::bad_alloc();
        }
        return support::monotonic_now();
    }));
    EXPECT_TRUE(shell_.run_until([&] { return snapshots() > 0; }, std::chrono::seconds(20)))
        << "clock calls: " << calls->load() << ", connection: " << state().connection;
    // runtime_ is declared before shell_ and therefore destroyed after it. Stopping it here ends
    // the task while the shell still exists and keeps the state still for the checks below.
    runtime_.stop();
    EXPECT_EQ(state().connection, "live");
    // One call threw, so three calls mean that the task asked for the time at least twice more.
    EXPECT_GE(calls->load(), 3);
}

TEST_F(LivePollTest, ABrokenLockLeavesEverythingAsItWas) {
    try {
        auto guard = companion_->lock();
        // The guard is destroyed while the exception unwinds, and that leaves the lock broken for
        // whoever takes it next.
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
    game_.play(testing::LiveMatch{});
    cycle();
    // The game did answer with a match, but a reading that could not be applied must not be
    // remembered either, or the next one would be compared with a reading the state never
    // received.
    EXPECT_FALSE(memory_.last);
    EXPECT_TRUE(shell_.calls_of("show").empty());
    EXPECT_EQ(snapshots(), 0u);
}

}  // namespace
}  // namespace corvantis::core
