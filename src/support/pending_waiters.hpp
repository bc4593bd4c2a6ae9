#pragma once

#include <asio/execution_context.hpp>
#include <memory>

// Waits that another thread completes by posting into an execution context must not outlive
// that context: the handler they hold would be posted, or destroyed, into freed memory. The
// service below lists such waits per context and, when the context shuts down, takes their
// handlers back while the context can still destroy them; a wait completed later does nothing.

namespace corvantis::support {

class PendingWaiters;

namespace detail {
struct WaiterBook;
}

// One registered wait. Implementations guard their handler with their own mutex, so that
// either the completion or the shutdown takes it, never both.
class PendingWait {
public:
    PendingWait() = default;
    PendingWait(const PendingWait&) = delete;
    PendingWait& operator=(const PendingWait&) = delete;
    virtual ~PendingWait();

    // The context is shutting down: hand the handler to it, still alive, for destruction.
    virtual void close() = 0;

private:
    friend class PendingWaiters;
    std::shared_ptr<detail::WaiterBook> book_;
};

class PendingWaiters : public asio::execution_context::service {
public:
    using key_type = PendingWaiters;
    static inline asio::execution_context::id id;

    explicit PendingWaiters(asio::execution_context& context);

    // Lists `wait` until it is destroyed; once the context is shutting down it is closed at once.
    void add(const std::shared_ptr<PendingWait>& wait);

private:
    void shutdown() override;

    std::shared_ptr<detail::WaiterBook> book_;
};

}  // namespace corvantis::support
