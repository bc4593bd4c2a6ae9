#pragma once

#include <asio/awaitable.hpp>
#include <chrono>

namespace corvantis::support {

using MonotonicClock = std::chrono::steady_clock;
using MonotonicInstant = MonotonicClock::time_point;

// A reading of the steady clock: never jumps with the wall clock.
MonotonicInstant monotonic_now();

// Suspend the calling coroutine on its own executor; the worker thread is free meanwhile.
// A cancelled wait simply ends early.
asio::awaitable<void> pause_for(MonotonicClock::duration duration);
asio::awaitable<void> pause_until(MonotonicInstant deadline);

}  // namespace corvantis::support
