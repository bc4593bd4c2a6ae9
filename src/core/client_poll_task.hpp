#pragma once

#include <asio/awaitable.hpp>

#include "core/companion_state.hpp"
#include "league/client_link.hpp"
#include "shell/shell.hpp"

namespace corvantis::core {

// Stores a reading that differs from `state.client`, with the pin, preview and augment changes
// that go with it. True when the state changed and a snapshot must go out.
bool apply_client_reading(CompanionState& state, league::ClientStatus reading);

// Follows the League client for the life of the process: a reading at once, then one 1 s after
// each reading in champion select and 5 s after any other; a snapshot only on a change.
asio::awaitable<void> client_poll_task(shell::Shell& shell, league::ClientLink link);

}  // namespace corvantis::core
