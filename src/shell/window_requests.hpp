#pragma once

// Window requests waiting for the main thread, in the order they were made. A request made on
// the main thread first runs every one made before it, so that a show posted from a worker can
// never land after a hide made later on the main thread: the requests take effect in the order
// their callers held the locks around them.

#include <deque>
#include <functional>
#include <mutex>

namespace corvantis::shell {

class WindowRequests {
public:
    // Any thread: queues the request; the caller has the main thread run drain() later.
    void post(std::function<void()> request);
    // Main thread: runs the queued requests, oldest first, including any queued meanwhile.
    void drain();

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> queued_;
};

}  // namespace corvantis::shell
