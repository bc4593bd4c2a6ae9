#include "support/async_mutex.hpp"

#include <utility>

namespace corvantis::support {

AsyncMutexGuard::AsyncMutexGuard(AsyncMutexGuard&& other) noexcept
    : mutex_(std::exchange(other.mutex_, nullptr)) {}

AsyncMutexGuard& AsyncMutexGuard::operator=(AsyncMutexGuard&& other) noexcept {
    if (this != &other) {
        unlock();
        mutex_ = std::exchange(other.mutex_, nullptr);
    }
    return *this;
}

AsyncMutexGuard::~AsyncMutexGuard() {
    unlock();
}

void AsyncMutexGuard::unlock() {
    if (auto* mutex = std::exchange(mutex_, nullptr)) {
        mutex->release();
    }
}

asio::awaitable<AsyncMutexGuard> AsyncMutex::lock() {
    // A free lock is taken without suspending: a round through the executor costs a thread
    // wake-up on every uncontended call.
    if (auto guard = try_lock()) {
        co_return std::move(*guard);
    }
    auto initiate = [this](auto handler) {
        auto home = asio::prefer(asio::get_associated_executor(handler),
                                 asio::execution::outstanding_work.tracked);
        // Resumes through a post so the releasing holder never runs the waiter's code.
        Waiter waiter = [handler = std::move(handler),
                         home = std::move(home)](AsyncMutexGuard guard) mutable {
            asio::post(home, [handler = std::move(handler), guard = std::move(guard)]() mutable {
                std::move(handler)(std::move(guard));
            });
        };
        if (acquire_or_enqueue(waiter)) {
            waiter(AsyncMutexGuard(this));
        }
    };
    co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(AsyncMutexGuard)>(
        std::move(initiate), asio::use_awaitable);
}

std::optional<AsyncMutexGuard> AsyncMutex::try_lock() {
    std::lock_guard lock(state_mutex_);
    if (held_) {
        return std::nullopt;
    }
    held_ = true;
    return AsyncMutexGuard(this);
}

bool AsyncMutex::acquire_or_enqueue(Waiter& waiter) {
    std::lock_guard lock(state_mutex_);
    if (!held_) {
        held_ = true;
        return true;
    }
    waiters_.push_back(std::move(waiter));
    return false;
}

void AsyncMutex::release() {
    Waiter next;
    {
        std::lock_guard lock(state_mutex_);
        if (waiters_.empty()) {
            held_ = false;
            return;
        }
        next = std::move(waiters_.front());
        waiters_.pop_front();
    }
    // Still held: ownership moves to the waiter without ever being free.
    next(AsyncMutexGuard(this));
}

}  // namespace corvantis::support
