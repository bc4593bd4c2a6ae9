#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace corvantis::support {

// The default completion token: `auto [ec, n] = co_await socket.async_read_some(buf, use_tuple);`
inline constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);

// An I/O object whose awaits take that token by default: `auto [ec] = co_await t.async_wait();`
template <class IoObject>
using TupleAwaited = typename decltype(use_tuple)::template as_default_on_t<IoObject>;

// The asynchronous runtime: one io_context run by a fixed number of worker threads for the
// coroutines and the network they wait on (the HTTP client's sockets are watched by this
// context), a separate pool for blocking work so that it never holds a worker, and a ticker
// thread of its own for tasks that wake many times a second, so that each of their wake-ups
// costs that one thread and nothing else. With one worker a request, its answer and the code
// that goes on with it stay on one thread; a hand-off between threads costs a wake-up each.
class Runtime {
public:
    // One worker is told to the context, which then queues what that worker posts to itself
    // without a lock or a wake-up.
    explicit Runtime(std::size_t worker_threads, std::size_t blocking_threads = 2);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    ~Runtime();

    asio::io_context& context() { return context_; }
    asio::any_io_executor executor() { return context_.get_executor(); }
    asio::thread_pool& blocking_pool() { return blocking_pool_; }

    // Starts a detached task. An exception that leaves it is recorded (see task_failures),
    // never lost.
    template <class T>
    void spawn(asio::awaitable<T> task) {
        spawn_on(context_, std::move(task));
    }

    // Starts a detached task on the ticker thread. The tasks there share that one thread, so
    // each wake-up of theirs must be short.
    template <class T>
    void spawn_ticking(asio::awaitable<T> task) {
        spawn_on(ticker_context_, std::move(task));
    }

    // What escaped the spawned tasks so far, one text per task, oldest first.
    std::vector<std::string> task_failures() const;

    // Stops the workers, the ticker and the blocking pool and joins every thread; safe to call
    // twice, but never from one of its own threads. Tasks still suspended are destroyed with the
    // runtime, not resumed, even those awaiting an HTTP client that outlives it.
    void stop();

    // For a process about to end: stops and joins the workers and the ticker, and tells the
    // blocking pool to stop without waiting for the job it is running, which may be inside a
    // network request for minutes. That job goes on using what it was given, so nothing it
    // uses may be destroyed before the process ends; the runtime's own destruction would still
    // wait for it.
    void stop_leaving_blocking_work();

private:
    template <class T>
    void spawn_on(asio::io_context& context, asio::awaitable<T> task) {
        asio::co_spawn(context, std::move(task), [this](std::exception_ptr error, auto&&...) {
            if (error) {
                record_failure(error);
            }
        });
    }
    void record_failure(std::exception_ptr error);

    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> keep_running_;
    asio::thread_pool blocking_pool_;
    asio::io_context ticker_context_{1};
    asio::executor_work_guard<asio::io_context::executor_type> keep_ticking_;
    std::vector<std::thread> workers_;
    std::thread ticker_;
    std::once_flag stopped_;

    mutable std::mutex failures_mutex_;
    std::vector<std::string> failures_;
};

namespace detail {

template <class R>
using BlockingOutcome = std::conditional_t<std::is_void_v<R>, std::monostate, std::optional<R>>;

}  // namespace detail

// Runs `work` on `pool` and resumes the awaiting coroutine on its own executor with the result:
// two hand-offs, there and back, the price of a worker that never waits on a disk or a scan.
// An exception thrown by `work` is rethrown in the coroutine.
// Name a capturing lambda before the co_await and move it in: g++ 12 destroys a temporary with
// a non-trivial destructor twice when it stands inside a co_await expression.
template <class F, class R = std::invoke_result_t<F&>>
asio::awaitable<R> run_blocking(asio::thread_pool& pool, F work) {
    using Outcome = detail::BlockingOutcome<R>;
    auto initiate = [&pool, work = std::move(work)](auto handler) mutable {
        auto home = asio::prefer(asio::get_associated_executor(handler),
                                 asio::execution::outstanding_work.tracked);
        asio::post(pool, [work = std::move(work), handler = std::move(handler),
                          home = std::move(home)]() mutable {
            std::exception_ptr error;
            Outcome outcome{};
            try {
                if constexpr (std::is_void_v<R>) {
                    work();
                } else {
                    outcome.emplace(work());
                }
            } catch (...) {
                error = std::current_exception();
            }
            asio::post(home, [handler = std::move(handler), error,
                              outcome = std::move(outcome)]() mutable {
                std::move(handler)(error, std::move(outcome));
            });
        });
    };
    Outcome outcome = co_await asio::async_initiate<decltype(asio::use_awaitable),
                                                    void(std::exception_ptr, Outcome)>(
        std::move(initiate), asio::use_awaitable);
    if constexpr (!std::is_void_v<R>) {
        co_return std::move(*outcome);
    }
}

}  // namespace corvantis::support
