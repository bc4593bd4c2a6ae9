/*
 * Starts the worker threads on one io_context and a separate ticker thread on another, then takes
 * them down in a fixed order. Work guards keep both contexts running while idle until the first
 * stop releases them. Task errors are kept as text behind a mutex, because tasks on different
 * threads may fail at once.
 */
#include "support/runtime.hpp"

#include <pthread.h>

#include <exception>

namespace corvantis::support {

Runtime::Runtime(std::size_t worker_threads, std::size_t blocking_threads)
    : context_(worker_threads <= 1 ? 1 : static_cast<int>(worker_threads)),
      keep_running_(asio::make_work_guard(context_)),
      blocking_pool_(blocking_threads == 0 ? 1 : blocking_threads),
      keep_ticking_(asio::make_work_guard(ticker_context_)) {
    // For 0 the context above was already told one thread, so one worker is started to match; with
    // none, its handlers would never run.
    if (worker_threads == 0) {
        worker_threads = 1;
    }
    workers_.reserve(worker_threads);
    // Named for a profile's list of threads.
    for (std::size_t i = 0; i < worker_threads; ++i) {
        workers_.emplace_back([this] {
            pthread_setname_np(pthread_self(), "runtime");
            context_.run();
        });
    }
    ticker_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "ticker");
        ticker_context_.run();
    });
}

Runtime::~Runtime() {
    stop();
}

void Runtime::stop() {
    stop_leaving_blocking_work();
    // Runs even after stop_leaving_blocking_work() has done the rest, so this is where a job still
    // in the pool is waited for.
    blocking_pool_.join();
}

void Runtime::stop_leaving_blocking_work() {
    // Lets the destructor follow an explicit stop without joining a thread twice.
    std::call_once(stopped_, [this] {
        keep_running_.reset();
        keep_ticking_.reset();
        context_.stop();
        ticker_context_.stop();
        for (auto& worker : workers_) {
            worker.join();
        }
        ticker_.join();
        blocking_pool_.stop();
    });
}

std::vector<std::string> Runtime::task_failures() const {
    std::lock_guard lock(failures_mutex_);
    return failures_;
}

void Runtime::record_failure(std::exception_ptr error) {
    std::string text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "unknown exception";
    }
    std::lock_guard lock(failures_mutex_);
    failures_.push_back(std::move(text));
}

}  // namespace corvantis::support
