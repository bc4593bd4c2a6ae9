/*
 * Exercises BreakableMutex, whose lock() gives either a guard that reaches the shared Counter or
 * an empty result once the lock is broken. A holder left by an exception breaks it for later
 * holders on the same or another thread, while a normal release keeps it usable, even during
 * unwinding. The tests build their own mutex and check the counter to prove that the changes
 * arrived.
 */
#include "support/broken_lock.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace corvantis::support {
namespace {

struct Counter {
    int value = 0;
};

// Unwinding destroys the guard before the catch is entered, so on return the mutex is already
// released and marked. Catching here also matters on a worker thread, where an escaping exception
// would end the process.
void fail_while_holding(BreakableMutex<Counter>& mutex) {
    try {
        auto held = mutex.lock();
        ASSERT_TRUE(held.has_value());
        (*held)->value = 99;
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
}

bool broken_seen_from_another_thread(BreakableMutex<Counter>& mutex) {
    bool broken = false;
    // The join orders the write to broken before the read below, and the temporary result of
    // lock() is gone by then.
    std::thread([&] { broken = !mutex.lock().has_value(); }).join();
    return broken;
}

TEST(BreakableMutex, NormalHoldersLeaveItWholeAndSeeEachOthersChanges) {
    BreakableMutex<Counter> mutex(Counter{5});
    {
        // This scope must end before the worker starts, or the worker would wait for the guard
        // while this thread waits in join.
        auto held = mutex.lock();
        ASSERT_TRUE(held.has_value());
        (*held)->value += 1;
    }
    std::thread([&] {
        auto held = mutex.lock();
        ASSERT_TRUE(held.has_value());
        (*held)->value += 1;
    }).join();
    auto held = mutex.lock();
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ((*held)->value, 7);
}

TEST(BreakableMutex, AHolderThatThrowsBreaksItForEveryLaterHolder) {
    BreakableMutex<Counter> mutex;
    fail_while_holding(mutex);

    EXPECT_FALSE(mutex.lock().has_value()) << "next holder, same thread";
    EXPECT_FALSE(mutex.lock().has_value()) << "the mark is never cleared";
    EXPECT_TRUE(broken_seen_from_another_thread(mutex)) << "next holder, other thread";
}

TEST(BreakableMutex, AHolderOnAWorkerThatThrowsBreaksItForTheMainThread) {
    BreakableMutex<Counter> mutex;
    std::thread([&] { fail_while_holding(mutex); }).join();
    EXPECT_FALSE(mutex.lock().has_value());
}

// Guards taken while an exception is already in flight, which then end normally: only a
// holder that is itself left by an exception may break the lock.
struct HoldsDuringUnwinding {
    BreakableMutex<Counter>& mutex;
    ~HoldsDuringUnwinding() {
        auto held = mutex.lock();
        if (held) {
            (*held)->value += 1;
        }
    }
};

TEST(BreakableMutex, AHolderInsideUnwindingThatEndsNormallyDoesNotBreakIt) {
    BreakableMutex<Counter> mutex;
    try {
        // The destructor runs while the exception is in flight, so its guard begins and ends with
        // that same exception pending.
        HoldsDuringUnwinding cleanup{mutex};
        throw std::runtime_error("unrelated failure");
    } catch (const std::runtime_error&) {
        auto held = mutex.lock();
        ASSERT_TRUE(held.has_value()) << "inside a catch block";
        (*held)->value += 1;
    }
    auto held = mutex.lock();
    ASSERT_TRUE(held.has_value());
    // One increment comes from the destructor and one from the catch block; a result of 1 would
    // mean the destructor found the lock broken.
    EXPECT_EQ((*held)->value, 2);
}

TEST(BreakableMutex, HoldersOnManyThreadsExcludeEachOther) {
    BreakableMutex<Counter> mutex;
    constexpr int threads = 4;
    constexpr int rounds = 20'000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                auto held = mutex.lock();
                ASSERT_TRUE(held.has_value());
                (*held)->value += 1;
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    auto held = mutex.lock();
    ASSERT_TRUE(held.has_value());
    // 4 threads times 20,000 rounds must give exactly 80,000; overlapping holders could lose
    // increments.
    EXPECT_EQ((*held)->value, threads * rounds);
}

}  // namespace
}  // namespace corvantis::support
