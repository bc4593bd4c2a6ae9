#include "core/client_poll_task.hpp"

#include <utility>

#include "core/client_poll_transitions.hpp"
#include "league/client_status_read.hpp"
#include "support/clock.hpp"

namespace corvantis::core {

bool apply_client_reading(CompanionState& state, league::ClientStatus reading) {
    const ClientTransition t = client_transition(state.client, reading);
    if (!t.changed) {
        return false;
    }
    if (t.release_pin) {
        state.referencePinned = false;
    }
    if (t.preview_off) {
        state.preview = false;
    }
    if (t.clear_augments) {
        state.augmentChoices.clear();
    }
    state.client = std::move(reading);
    return true;
}

asio::awaitable<void> client_poll_task(shell::Shell& shell, league::ClientLink link) {
    for (;;) {
        auto wait = client_poll_wait(league::ClientStatus{});
        // A cycle that fails in any way (an allocation failure included) is dropped whole: the
        // task must outlive it, or the pages would never hear of the League client again.
        try {
            auto reading = co_await league::read_client_status(link);
            wait = client_poll_wait(reading);
            // Held for the comparison, the change and the emission only; a broken lock skips
            // this cycle's change.
            if (auto guard = companion_of(shell).lock()) {
                if (apply_client_reading(**guard, std::move(reading))) {
                    emit_state(shell, **guard);
                }
            }
        } catch (...) {
        }
        co_await support::pause_for(wait);
    }
}

}  // namespace corvantis::core
