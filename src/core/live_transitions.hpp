#pragma once

// The live-data poller's decisions, over values only: what a cycle's outcome changes in the
// state, whether it shows or hides the overlay, and when the next cycle starts.

#include <optional>
#include <string>
#include <variant>

#include "core/companion_state.hpp"
#include "league/live_fetch.hpp"
#include "league/live_stats.hpp"
#include "support/clock.hpp"

namespace corvantis::core {

inline constexpr std::chrono::milliseconds live_period_in_match{500};
inline constexpr std::chrono::seconds live_period_otherwise{2};
inline constexpr std::chrono::milliseconds live_least_pause{50};
// The same champion with the game time gone back by more than this is a new match.
inline constexpr double new_match_step_back = 30;

// The champion and game time of the last figures that reached the state, for telling a new
// match, and whether the overlay was shown when the last pause in a match began. Survives
// failures.
struct LiveMemory {
    struct Seen {
        std::string championKey;
        double gameTime = 0;
    };
    std::optional<Seen> last;
    bool shown_at_pause = false;
};

using LiveOutcome = std::variant<league::LiveStats, league::LiveFailure>;

struct LiveApplied {
    bool changed = false;              // send the snapshot
    std::optional<bool> show_overlay;  // show (true) or hide (false) the overlay
    friend bool operator==(const LiveApplied&, const LiveApplied&) = default;
};

// Applies one cycle's outcome to the state and the memory, except the overlay, which the
// caller shows or hides as answered.
LiveApplied apply_live_outcome(CompanionState& state, LiveMemory& memory, LiveOutcome outcome);

// The later of the cycle's start plus its period and the end of its update plus 50 ms.
support::MonotonicInstant next_live_cycle(support::MonotonicInstant cycle_start,
                                          bool produced_stats, support::MonotonicInstant now);

}  // namespace corvantis::core
