/*
 * Reads the steady clock and suspends coroutines on a timer, with pause_for() turning its duration
 * into a deadline for pause_until().
 */
#include "support/clock.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

#include "support/runtime.hpp"

namespace corvantis::support {

MonotonicInstant monotonic_now() {
    return MonotonicClock::now();
}

asio::awaitable<void> pause_until(MonotonicInstant deadline) {
    TupleAwaited<asio::steady_timer> timer(co_await asio::this_coro::executor, deadline);
    // Cancellation only shortens the pause; there is nothing to report.
    [[maybe_unused]] auto [error] = co_await timer.async_wait();
}

asio::awaitable<void> pause_for(MonotonicClock::duration duration) {
    // A zero or negative duration gives a deadline already reached, so the wait ends without
    // delay.
    co_await pause_until(monotonic_now() + duration);
}

}  // namespace corvantis::support
