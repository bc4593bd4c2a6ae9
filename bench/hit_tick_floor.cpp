// The floors under the CPU figures: the overlay hit test's tick alone, in a process of its own.
// While the overlay is shown, each 32 ms tick is what the real task can never skip: a timer
// wake-up on the runtime's ticker thread and one pointer query to the display server. While it
// is hidden, the 250 ms tick is the wake-up alone (a hidden tick asks for no cursor).
// Prints "<percent of a core> <microseconds per tick>".
//
//   hit_tick_floor [seconds] [hidden]   (needs $DISPLAY)

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string_view>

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

asio::awaitable<void> tick(const shell::gtk::PointerQuery& pointer, bool shown, int ticks,
                           bool& answered, std::promise<void>& done) {
    for (int i = 0; i < ticks; ++i) {
        if (shown) {
            answered = pointer.position().has_value() || answered;
        }
        co_await support::pause_for(shown ? core::hit_period_shown : core::hit_period_hidden);
    }
    done.set_value();
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
    const bool shown = !(argc > 2 && std::string_view(argv[2]) == "hidden");
    const auto period = shown ? core::hit_period_shown : core::hit_period_hidden;
    const int ticks = static_cast<int>(seconds * 1000 / period.count());
    shell::gtk::PointerQuery pointer;
    support::Runtime runtime(1);
    bool answered = !shown;
    std::promise<void> done;
    const double start = process_cpu_seconds();
    const auto wall_start = std::chrono::steady_clock::now();
    runtime.spawn_ticking(tick(pointer, shown, ticks, answered, done));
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
