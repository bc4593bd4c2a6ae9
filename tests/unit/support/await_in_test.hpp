/*
 * Lets a plain test wait for a coroutine: it is spawned on the runtime, and its value or exception
 * comes back through a promise. Another thread must be running the runtime, because the caller
 * blocks.
 */
#pragma once

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>

#include "support/runtime.hpp"

namespace corvantis::testing {

// Runs `task` on the runtime and blocks the test until it ends; the guard only stops a hang.
template <class T>
T await_in_test(support::Runtime& runtime, asio::awaitable<T> task,
                std::chrono::seconds guard = std::chrono::seconds(60)) {
    // Shared, so that a coroutine still running after the guard has expired keeps a valid promise.
    auto outcome = std::make_shared<std::promise<T>>();
    auto future = outcome->get_future();
    // Takes parameters instead of captures: they live in the coroutine's frame, captures only in
    // the lambda.
    auto body = [](asio::awaitable<T> task,
                   std::shared_ptr<std::promise<T>> outcome) -> asio::awaitable<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                outcome->set_value();
            } else {
                outcome->set_value(co_await std::move(task));
            }
        } catch (...) {
            outcome->set_exception(std::current_exception());
        }
    };
    asio::co_spawn(runtime.context(), body(std::move(task), outcome), asio::detached);
    if (future.wait_for(guard) != std::future_status::ready) {
        throw std::runtime_error("the coroutine did not finish in time");
    }
    return future.get();
}

}  // namespace corvantis::testing
