#include "core/live_transitions.hpp"

#include <algorithm>

namespace corvantis::core {

namespace {

constexpr std::string_view live_connection = "live";

bool new_match(const LiveMemory& memory, const league::LiveStats& stats) {
    return !memory.last || memory.last->championKey != stats.championKey ||
           memory.last->gameTime > stats.gameTime + new_match_step_back;
}

LiveApplied apply_failure(CompanionState& state, league::LiveFailure failure) {
    const auto kind = league::to_string(failure);
    const bool was_live = state.connection == live_connection;
    LiveApplied applied;
    applied.changed = state.connection != kind || state.live.has_value();
    state.connection = std::string(kind);
    state.live.reset();
    if (was_live) {
        state.augmentChoices.clear();
        applied.show_overlay = false;
    }
    return applied;
}

LiveApplied apply_stats(CompanionState& state, LiveMemory& memory, league::LiveStats stats) {
    const bool was_live = state.connection == live_connection;
    if (new_match(memory, stats)) {
        state.referencePinned = false;
    }
    memory.last = LiveMemory::Seen{stats.championKey, stats.gameTime};
    LiveApplied applied;
    if (state.live) {
        applied.changed = *state.live != stats || !was_live;
        if (state.live->championKey != stats.championKey) {
            state.augmentChoices.clear();
        }
    } else {
        applied.changed = true;
    }
    state.connection = std::string(live_connection);
    state.live = std::move(stats);
    state.preview = false;
    if (!was_live && state.preferences.autoShow) {
        applied.show_overlay = true;
    }
    return applied;
}

}  // namespace

LiveApplied apply_live_outcome(CompanionState& state, LiveMemory& memory, LiveOutcome outcome) {
    if (auto* failure = std::get_if<league::LiveFailure>(&outcome)) {
        return apply_failure(state, *failure);
    }
    return apply_stats(state, memory, std::get<league::LiveStats>(std::move(outcome)));
}

support::MonotonicInstant next_live_cycle(support::MonotonicInstant cycle_start,
                                          bool produced_stats, support::MonotonicInstant now) {
    const support::MonotonicClock::duration period =
        produced_stats ? support::MonotonicClock::duration(live_period_in_match)
                       : support::MonotonicClock::duration(live_period_otherwise);
    return std::max(cycle_start + period, now + live_least_pause);
}

}  // namespace corvantis::core
