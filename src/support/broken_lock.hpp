#pragma once

// A blocking lock that owns its value and carries a broken mark. The mark is set when a holder
// leaves by an exception, stays for the life of the lock, and every later holder learns of it.
//
// lock() answers std::expected<Guard, LockBroken> rather than a guard with a broken() flag:
// every holder of a broken lock only falls back (answers a sentence, skips a cycle), and none
// may touch a value that a failed holder may have left half changed. With the expected the
// value is simply out of reach once the mark is set, and the lock is already released again.
//
// A guard belongs to the thread that took it: don't move it to another thread and don't keep it
// across a co_await (the exception count it compares is per thread, and so is the mutex).

#include <atomic>
#include <exception>
#include <expected>
#include <mutex>
#include <utility>

namespace corvantis::support {

struct LockBroken {};

template <class T>
class BreakableMutex {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)), exceptions_(other.exceptions_) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;

        ~Guard() {
            if (owner_ == nullptr) {
                return;
            }
            // More exceptions in flight than when the lock was taken: this holder is being
            // unwound. Comparing counts, not a bool, keeps a guard taken inside a catch block
            // or a destructor during unwinding from marking the lock on a normal exit.
            if (std::uncaught_exceptions() > exceptions_) {
                owner_->broken_.store(true, std::memory_order_relaxed);
            }
            owner_->mutex_.unlock();
        }

        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

    private:
        friend class BreakableMutex;
        explicit Guard(BreakableMutex& owner)
            : owner_(&owner), exceptions_(std::uncaught_exceptions()) {}

        BreakableMutex* owner_;
        int exceptions_;
    };

    template <class... Args>
    explicit BreakableMutex(Args&&... args) : value_(std::forward<Args>(args)...) {}
    BreakableMutex(const BreakableMutex&) = delete;
    BreakableMutex& operator=(const BreakableMutex&) = delete;

    // Blocks until the lock is free. A broken lock is released at once and answers LockBroken.
    [[nodiscard]] std::expected<Guard, LockBroken> lock() {
        mutex_.lock();
        // Relaxed suffices: the mark is written before the unlock that this lock() synchronises
        // with.
        if (broken_.load(std::memory_order_relaxed)) {
            mutex_.unlock();
            return std::unexpected(LockBroken{});
        }
        return Guard(*this);
    }

private:
    std::mutex mutex_;
    // Atomic only so that the destructor's store and lock()'s load are never a data race in a
    // thread sanitizer's eyes; the mutex already orders them.
    std::atomic<bool> broken_{false};
    T value_;
};

}  // namespace corvantis::support
