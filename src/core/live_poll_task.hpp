#pragma once

#include <asio/awaitable.hpp>
#include <functional>
#include <string>

#include "core/live_transitions.hpp"
#include "league/live_fetch.hpp"
#include "shell/shell.hpp"
#include "support/clock.hpp"
#include "support/http_client.hpp"

namespace corvantis::core {

// One cycle's reading: the figures, or why there are none.
asio::awaitable<LiveOutcome> read_live_outcome(const support::HttpClient& http,
                                               const std::string& base_url);

// Applies an outcome under the Companion lock: the overlay shown or hidden, a snapshot only on a
// change. A broken lock leaves the state, the memory and the overlay as they were.
void apply_live_cycle(shell::Shell& shell, LiveMemory& memory, LiveOutcome outcome);

// Follows the game's live client data for the life of the process: a cycle at once, then one
// 500 ms after the start of a cycle that gave figures and 2 s after any other, never sooner than
// 50 ms after the previous update. A cycle that throws is dropped and the next one starts 2 s
// later.
asio::awaitable<void> live_poll_task(
    shell::Shell& shell, support::HttpClient http,
    std::string base_url = std::string(league::live_data_base_url),
    std::function<support::MonotonicInstant()> now = support::monotonic_now);

}  // namespace corvantis::core
