#include "core/live_poll_task.hpp"

#include <optional>
#include <utility>

#include "core/overlay_control.hpp"
#include "support/clock.hpp"

namespace corvantis::core {

asio::awaitable<LiveOutcome> read_live_outcome(const support::HttpClient& http,
                                               const std::string& base_url) {
    auto reading = co_await league::fetch_live_data(http, base_url);
    if (!reading) {
        co_return reading.error();
    }
    auto stats = league::derive_live_stats(*reading);
    if (!stats) {
        co_return league::LiveFailure::unavailable;
    }
    co_return std::move(*stats);
}

void apply_live_cycle(shell::Shell& shell, LiveMemory& memory, LiveOutcome outcome) {
    auto guard = companion_of(shell).lock();
    if (!guard) {
        return;
    }
    auto& state = **guard;
    const LiveApplied applied = apply_live_outcome(state, memory, std::move(outcome));
    if (applied.show_overlay) {
        // A failed show or hide leaves `visible` as it was; nothing more to do about it here.
        (void)apply_overlay_visibility(shell, state, *applied.show_overlay);
    }
    if (applied.changed) {
        emit_state(shell, state);
    }
}

asio::awaitable<void> live_poll_task(shell::Shell& shell, support::HttpClient http,
                                     std::string base_url,
                                     std::function<support::MonotonicInstant()> now) {
    LiveMemory memory;
    for (;;) {
        std::optional<support::MonotonicInstant> next;
        // A cycle that fails in any way (an allocation failure included) is dropped whole: the
        // task must outlive it, or `connection`, `live` and the overlay would freeze.
        try {
            const auto start = now();
            auto outcome = co_await read_live_outcome(http, base_url);
            const bool produced = std::holds_alternative<league::LiveStats>(outcome);
            apply_live_cycle(shell, memory, std::move(outcome));
            next = next_live_cycle(start, produced, now());
        } catch (...) {
        }
        if (next) {
            co_await support::pause_until(*next);
        } else {
            co_await support::pause_for(live_period_otherwise);
        }
    }
}

}  // namespace corvantis::core
