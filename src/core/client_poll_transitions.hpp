#pragma once

// The client polling task's decisions, over values only: which wait follows a reading, and
// what a reading that differs from the stored status releases and clears.

#include <chrono>

#include "league/client_status.hpp"

namespace corvantis::core {

struct ClientTransition {
    bool changed = false;         // store the reading and send a snapshot
    bool release_pin = false;     // referencePinned = false
    bool preview_off = false;     // preview = false
    bool clear_augments = false;  // augmentChoices emptied
    friend bool operator==(const ClientTransition&, const ClientTransition&) = default;
};

bool game_context_eq(const league::GameContext& a, const league::GameContext& b);
bool readings_equal(const league::ClientStatus& a, const league::ClientStatus& b);

// 1 s after a reading in champion select, 5 s after any other.
std::chrono::seconds client_poll_wait(const league::ClientStatus& reading);

ClientTransition client_transition(const league::ClientStatus& old,
                                   const league::ClientStatus& now);

}  // namespace corvantis::core
