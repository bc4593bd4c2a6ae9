// The floor under the live-match CPU figure: the overlay hit test's 32 ms tick alone, in a
// process of its own. Each tick is what the real task can never skip while the overlay is shown:
// a timer wake-up on the runtime's ticker thread and one pointer query to the display server.
// Prints "<percent of a core> <microseconds per tick>".
//
//   hit_tick_floor [seconds]   (needs $DISPLAY)

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

#include "core/overlay_hit.hpp"
#include "shell/gtk/pointer_query.hpp"
#include "support/clock.hpp"
#include "support/runtime.hpp"

namespace {

using namespace corvantis;

double process_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

asio::awaitable<void> tick(const shell::gtk::PointerQuery& pointer, int ticks, bool& answered,
                           std::promise<void>& done) {
    for (int i = 0; i < ticks; ++i) {
        answered = pointer.position().has_value() || answered;
        co_await support::pause_for(core::hit_period_shown);
    }
    done.set_value();
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
    const int ticks = static_cast<int>(seconds * 1000 / core::hit_period_shown.count());
    shell::gtk::PointerQuery pointer;
    support::Runtime runtime(1);
    bool answered = false;
    std::promise<void> done;
    const double start = process_cpu_seconds();
    const auto wall_start = std::chrono::steady_clock::now();
    runtime.spawn_ticking(tick(pointer, ticks, answered, done));
    done.get_future().wait();
    const double cpu = process_cpu_seconds() - start;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    runtime.stop();
    if (!answered) {
        std::fputs("the display server answered no pointer query\n", stderr);
        return 1;
    }
    std::printf("%.3f %.1f\n", cpu / wall * 100, cpu / ticks * 1e6);
}
