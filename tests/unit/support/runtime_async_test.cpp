/*
 * Exercises the coroutine mutex, the runtime with its workers, blocking pool and ticker, and the
 * clock's pauses from a plain test thread. The test thread starts coroutines with spawn or
 * spawn_ticking, and uses await_in_test to run one and get its result. Both sides meet through
 * atomics and promises: a task raises a counter, and wait_until polls it from inside the runtime.
 * Exceptions that leave a spawned task are looked up in task_failures afterwards.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "await_in_test.hpp"
#include "support/async_mutex.hpp"
#include "support/clock.hpp"
#include "support/runtime.hpp"

namespace corvantis::testing {
namespace {

using namespace std::chrono_literals;
using support::AsyncMutex;
using support::Runtime;

// Shared by all tasks of one case, which may run on several workers, so each count is atomic.
// most_inside is the highest number of simultaneous lock holders seen.
struct Tally {
    std::atomic<int> inside = 0;
    std::atomic<int> most_inside = 0;
    std::atomic<int> done = 0;
};

asio::awaitable<void> hold_briefly(AsyncMutex& mutex, Tally& tally) {
    auto guard = co_await mutex.lock();
    int now = ++tally.inside;
    int most = tally.most_inside;
    // Raises the maximum without losing a higher value from another thread. A failed exchange
    // reloads most, so the loop either tries again or ends because the stored value is already at
    // least now.
    while (now > most && !tally.most_inside.compare_exchange_weak(most, now)) {
    }
    // Suspends while holding: the other waiters must still not get in.
    co_await support::pause_for(1ms);
    // Counted down while the guard is still held. After the release, the next holder could enter
    // first and a correct lock would seem to hold two.
    --tally.inside;
    ++tally.done;
}

// Suspends between looks instead of blocking, so that with a single worker the tasks being waited
// for still get to run.
asio::awaitable<void> wait_until(const std::atomic<int>& counter, int target) {
    while (counter < target) {
        co_await support::pause_for(1ms);
    }
}

TEST(AsyncMutex, ManyMoreWaitersThanThreadsAllGetTheLockOneAtATime) {
    // With one worker and 40 waiters, a lock that blocked its thread would stop everything: the
    // holder is suspended in its pause and needs that same worker to resume.
    struct Case {
        const char* name;
        std::size_t threads;
        int waiters;
    } cases[] = {{"one worker", 1, 40}, {"four workers", 4, 120}};
    for (const auto& c : cases) {
        Runtime runtime(c.threads);
        AsyncMutex mutex;
        Tally tally;
        for (int i = 0; i < c.waiters; ++i) {
            runtime.spawn(hold_briefly(mutex, tally));
        }
        await_in_test(runtime, wait_until(tally.done, c.waiters));
        EXPECT_EQ(tally.done, c.waiters) << c.name;
        // Exactly 1 shows both that tasks got in and that no two were inside together.
        EXPECT_EQ(tally.most_inside, 1) << c.name;
        EXPECT_THAT(runtime.task_failures(), ::testing::IsEmpty()) << c.name;
        // mutex and tally are declared after runtime and so are destroyed before it; the stop
        // comes while they still exist.
        runtime.stop();
    }
}

TEST(AsyncMutex, TryLockGivesNothingWhileHeldOrAwaited) {
    Runtime runtime(1);
    AsyncMutex mutex;
    auto first = mutex.try_lock();
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(mutex.try_lock().has_value());

    // Steps of the waiter: 0 before it has the lock, 1 while it holds it, 2 after it has let go.
    std::atomic<int> waiter_has_it = 0;
    // The waiter keeps the lock until told, however slowly this thread gets to look.
    std::atomic<int> release = 0;
    // The lambda captures nothing and takes references as parameters. Parameters live in the
    // coroutine frame, while captures would live in the lambda object, which is gone at the end of
    // this statement.
    runtime.spawn([](AsyncMutex& mutex, std::atomic<int>& has_it,
                     std::atomic<int>& release) -> asio::awaitable<void> {
        {
            // The guard has its own block so that it is released before has_it becomes 2. The
            // final try_lock relies on that order.
            auto guard = co_await mutex.lock();
            has_it = 1;
            co_await wait_until(release, 1);
        }
        has_it = 2;
    }(mutex, waiter_has_it, release));
    // One worker runs in order: once this no-op is done, the waiter has queued at the lock.
    await_in_test(runtime, []() -> asio::awaitable<void> { co_return; }());
    // The released lock goes to the waiter, never to a try_lock that comes in between.
    first->unlock();
    // Must fail whether or not the waiter has resumed yet, because the lock was handed over inside
    // unlock.
    EXPECT_FALSE(mutex.try_lock().has_value());
    await_in_test(runtime, wait_until(waiter_has_it, 1));
    EXPECT_FALSE(mutex.try_lock().has_value());
    release = 1;
    await_in_test(runtime, wait_until(waiter_has_it, 2));
    EXPECT_TRUE(mutex.try_lock().has_value());
}

TEST(Runtime, ExceptionLeavingASpawnedTaskIsRecorded) {
    Runtime runtime(2);
    std::atomic<int> finished = 0;
    runtime.spawn([](std::atomic<int>& finished) -> asio::awaitable<void> {
        co_await support::pause_for(1ms);
        // Counted before the throw, or wait_until would not reach 2.
        ++finished;
        throw std::runtime_error("poll cycle failed");
    }(finished));
    // A task with a result is spawned too: its 7 is dropped and must not show up among the
    // failures.
    runtime.spawn([](std::atomic<int>& finished) -> asio::awaitable<int> {
        ++finished;
        co_return 7;
    }(finished));
    await_in_test(runtime, wait_until(finished, 2));
    // The failure is recorded after the task's frame unwinds; give it a moment.
    for (int i = 0; i < 500 && runtime.task_failures().empty(); ++i) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_THAT(runtime.task_failures(), ::testing::ElementsAre("poll cycle failed"));
}

TEST(Runtime, BlockingWorkRunsOffTheWorkersAndHandsBackItsResult) {
    // With one worker, the id read by the first coroutine stands for all worker threads, so a
    // different id later proves that the work ran elsewhere.
    Runtime runtime(1);
    auto worker = await_in_test(runtime, []() -> asio::awaitable<std::thread::id> {
        co_return std::this_thread::get_id();
    }());
    auto task = [](Runtime& runtime) -> asio::awaitable<std::pair<std::thread::id, int>> {
        int value = co_await support::run_blocking(runtime.blocking_pool(), [] { return 41 + 1; });
        auto where = co_await support::run_blocking(runtime.blocking_pool(),
                                                    [] { return std::this_thread::get_id(); });
        co_return std::pair{where, value};
    };
    auto [where, value] = await_in_test(runtime, task(runtime));
    EXPECT_EQ(value, 42);
    EXPECT_NE(where, worker);

    auto throwing = [](Runtime& runtime) -> asio::awaitable<std::string> {
        try {
            // The exception is thrown on a pool thread and must surface at this co_await, where
            // the coroutine can catch it like a local one.
            co_await support::run_blocking(
                runtime.blocking_pool(), []() -> int { throw std::runtime_error("no snapshot"); });
        } catch (const std::runtime_error& e) {
            co_return e.what();
        }
        co_return "nothing thrown";
    };
    EXPECT_EQ(await_in_test(runtime, throwing(runtime)), "no snapshot");
}

TEST(Runtime, StopEndsTasksThatAreStillWaitingOnTheWorkersAndTheTicker) {
    for (bool ticking : {false, true}) {
        // The token is moved into the task, which becomes its sole owner. The witness therefore
        // expires exactly when the coroutine frame holding the token is destroyed.
        std::weak_ptr<int> witness;
        {
            Runtime runtime(2);
            auto token = std::make_shared<int>(1);
            witness = token;
            auto task = [](std::shared_ptr<int> token) -> asio::awaitable<void> {
                co_await support::pause_for(1h);
                ++*token;
            }(std::move(token));
            if (ticking) {
                runtime.spawn_ticking(std::move(task));
            } else {
                runtime.spawn(std::move(task));
            }
            runtime.stop();
            // A repeated stop must be accepted.
            runtime.stop();
        }
        EXPECT_TRUE(witness.expired())
            << "the suspended task's frame was never destroyed, ticking: " << ticking;
    }
}

// A process that ends must not wait for a network job of the blocking pool: the stop returns
// while the job still runs, and a later full stop waits for it as before.
TEST(Runtime, StopLeavingBlockingWorkReturnsWhileAJobStillRuns) {
    Runtime runtime(1);
    std::promise<void> started;
    std::promise<void> release;
    // A shared future can be copied into the posted job, which a plain future cannot.
    auto released = release.get_future().share();
    asio::post(runtime.blocking_pool(), [&started, released] {
        started.set_value();
        released.wait();
    });
    // Without this wait the stop could come before the job has begun, and the test would not show
    // a stop during running work.
    started.get_future().wait();

    // Runs on another thread so that a stop that hangs can be noticed here.
    auto stopping = std::async(std::launch::async, [&] { runtime.stop_leaving_blocking_work(); });
    // Generous: only a guard against the stop waiting for the job, which never ends by itself.
    const bool returned = stopping.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Released before the check, so that even a stop that did wait for the job can finish and the
    // test ends.
    release.set_value();
    EXPECT_TRUE(returned) << "the stop waited for the blocking job";
    stopping.wait();
    runtime.stop();
}

TEST(Runtime, TickingTasksRunOffTheWorkersAndTheirFailuresAreRecorded) {
    Runtime runtime(1);
    auto worker = await_in_test(runtime, []() -> asio::awaitable<std::thread::id> {
        co_return std::this_thread::get_id();
    }());
    std::promise<std::thread::id> ticked;
    auto ticked_on = ticked.get_future();
    runtime.spawn_ticking([](std::promise<std::thread::id>& ticked) -> asio::awaitable<void> {
        co_await support::pause_for(1ms);
        ticked.set_value(std::this_thread::get_id());
        throw std::runtime_error("tick failed");
    }(ticked));
    // Fatal on purpose: get() below would block forever if the task had not run.
    ASSERT_EQ(ticked_on.wait_for(30s), std::future_status::ready);
    EXPECT_NE(ticked_on.get(), worker);
    for (int i = 0; i < 500 && runtime.task_failures().empty(); ++i) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_THAT(runtime.task_failures(), ::testing::ElementsAre("tick failed"));
}

TEST(Clock, PauseUntilAPastDeadlineReturnsAtOnceAndLaterOnesWait) {
    Runtime runtime(1);
    auto task = []() -> asio::awaitable<bool> {
        auto before = support::monotonic_now();
        // A deadline one hour back: treating it as a wait would hold the test up for that long.
        // The 20ms pause after it sets the lower bound checked below, with no upper bound that a
        // slow machine could miss.
        co_await support::pause_until(before - 1h);
        co_await support::pause_for(20ms);
        co_return support::monotonic_now() - before >= 20ms;
    };
    EXPECT_TRUE(await_in_test(runtime, task()));
}

}  // namespace
}  // namespace corvantis::testing
