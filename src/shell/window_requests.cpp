/*
 * Keeps a mutex-guarded queue of callables that post() fills at the back and drain() empties from
 * the front.
 */
#include "shell/window_requests.hpp"

#include <utility>

namespace corvantis::shell {

void WindowRequests::post(std::function<void()> request) {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(request));
}

void WindowRequests::drain() {
    for (;;) {
        std::function<void()> next;
        {
            std::lock_guard lock(mutex_);
            if (queued_.empty())
                return;
            // Taken off the queue before it runs, so a nested drain() cannot run it again.
            next = std::move(queued_.front());
            queued_.pop_front();
        }
        // Run unlocked: a request may make further requests.
        next();
    }
}

}  // namespace corvantis::shell
