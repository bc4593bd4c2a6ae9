/*
 * Turns the outcome of one live-data fetch into edits of CompanionState and of the poller's
 * LiveMemory. A failure drops the live figures from the state but leaves `memory.last` alone, so
 * the next success can still be compared with the match before the pause. The wish to show or hide
 * the overlay travels back in LiveApplied and stays empty when nothing should happen to it.
 */
#include "core/live_transitions.hpp"

#include <algorithm>

namespace corvantis::core {

namespace {

constexpr std::string_view live_connection = "live";

// With 600 remembered for the same champion, 580 is still the same match (600 > 610 is false) and
// 560 is a new one (600 > 590).
bool new_match(const LiveMemory& memory, const league::LiveStats& stats) {
    return !memory.last || memory.last->championKey != stats.championKey ||
           memory.last->gameTime > stats.gameTime + new_match_step_back;
}

LiveApplied apply_failure(CompanionState& state, LiveMemory& memory, league::LiveFailure failure) {
    const auto kind = league::to_string(failure);
    const bool was_live = state.connection == live_connection;
    LiveApplied applied;
    applied.changed = state.connection != kind || state.live.has_value();
    state.connection = std::string(kind);
    state.live.reset();
    // A pause may be a glitch in the same match: the player's augment choices stay until a new
    // match is seen, and an overlay shown now comes back with the match.
    if (was_live) {
        // Recorded only on the step from live to failed: a second failure in a row would overwrite
        // it with the visibility after hiding.
        memory.shown_at_pause = state.visible;
        applied.show_overlay = false;
    }
    return applied;
}

LiveApplied apply_stats(CompanionState& state, LiveMemory& memory, league::LiveStats stats) {
    const bool was_live = state.connection == live_connection;
    // Must come before `memory.last` is overwritten below, or the new figures would be compared
    // with themselves.
    const bool fresh = new_match(memory, stats);
    if (fresh) {
        state.referencePinned = false;
        // Choices made before the first match this task saw are left to the client poller.
        if (memory.last) {
            state.augmentChoices.clear();
        }
    }
    memory.last = LiveMemory::Seen{stats.championKey, stats.gameTime};
    // A new match discards the visibility kept from the pause; then only autoShow can bring the
    // overlay back.
    const bool shown_before = !fresh && memory.shown_at_pause;
    memory.shown_at_pause = false;
    LiveApplied applied;
    // Worked out before `state.live` takes the moved stats.
    applied.changed = !state.live || *state.live != stats || !was_live;
    state.connection = std::string(live_connection);
    state.live = std::move(stats);
    state.preview = false;
    if (!was_live && (state.preferences.autoShow || shown_before)) {
        applied.show_overlay = true;
    }
    return applied;
}

}  // namespace

LiveApplied apply_live_outcome(CompanionState& state, LiveMemory& memory, LiveOutcome outcome) {
    if (auto* failure = std::get_if<league::LiveFailure>(&outcome)) {
        return apply_failure(state, memory, *failure);
    }
    return apply_stats(state, memory, std::get<league::LiveStats>(std::move(outcome)));
}

support::MonotonicInstant next_live_cycle(support::MonotonicInstant cycle_start,
                                          bool produced_stats, support::MonotonicInstant now) {
    const support::MonotonicClock::duration period =
        produced_stats ? support::MonotonicClock::duration(live_period_in_match)
                       : support::MonotonicClock::duration(live_period_otherwise);
    // In a match, a cycle started at 0 ms and done at 120 gives max(500, 170) = 500; one done at
    // 480 gives max(500, 530) = 530.
    return std::max(cycle_start + period, now + live_least_pause);
}

}  // namespace corvantis::core
