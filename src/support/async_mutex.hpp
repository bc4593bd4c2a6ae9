#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace corvantis::support {

class AsyncMutex;

// Ownership of an AsyncMutex; releases it when destroyed.
class [[nodiscard]] AsyncMutexGuard {
public:
    AsyncMutexGuard(AsyncMutexGuard&& other) noexcept;
    AsyncMutexGuard& operator=(AsyncMutexGuard&& other) noexcept;
    AsyncMutexGuard(const AsyncMutexGuard&) = delete;
    AsyncMutexGuard& operator=(const AsyncMutexGuard&) = delete;
    ~AsyncMutexGuard();

    // Releases early; the guard then owns nothing.
    void unlock();

private:
    friend class AsyncMutex;
    explicit AsyncMutexGuard(AsyncMutex* mutex) : mutex_(mutex) {}
    AsyncMutex* mutex_;
};

// A lock for coroutines: a waiting coroutine is suspended, never its thread.
//
// Capacity one holder. A release hands ownership straight to the oldest waiter (first come,
// first served), so a waiter is never overtaken by a later lock() or try_lock(); the lock is
// free only when nobody waits. The mutex must outlive every guard and every waiter.
class AsyncMutex {
public:
    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    // `auto guard = co_await mutex.lock();` resumes on the caller's executor.
    asio::awaitable<AsyncMutexGuard> lock();

    // Ownership at once, or none when it is held; never waits.
    std::optional<AsyncMutexGuard> try_lock();

private:
    friend class AsyncMutexGuard;
    using Waiter = std::move_only_function<void(AsyncMutexGuard)>;

    // Either takes the lock now (true) or queues the waiter (false).
    bool acquire_or_enqueue(Waiter& waiter);
    void release();

    std::mutex state_mutex_;
    bool held_ = false;
    std::deque<Waiter> waiters_;
};

}  // namespace corvantis::support
