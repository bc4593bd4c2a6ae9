#pragma once

// The facility's requests to the maker's service: https only, redirects followed while they
// stay on https, over the coroutine HTTP client driven from the calling (blocking) thread.

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <exception>
#include <optional>
#include <string>

#include "support/http_client.hpp"
#include "support/result.hpp"

namespace corvantis::shell::updater {

inline constexpr int redirect_limit = 5;

// The first answer that is not a redirect, after at most five redirects; a non-https address
// (the first or one redirected to) is refused before anything is sent to it.
asio::awaitable<Result<support::HttpResponse>> get_following_redirects(
    const support::HttpClient& client, std::string url, std::string accept);

// Runs `task` to its end on a context of the calling thread, which it blocks meanwhile.
template <class T>
T run_here(asio::awaitable<T> task) {
    asio::io_context io;
    std::optional<T> outcome;
    std::exception_ptr error;
    asio::co_spawn(io, std::move(task), [&](std::exception_ptr thrown, T value) {
        error = thrown;
        if (!thrown) {
            outcome.emplace(std::move(value));
        }
    });
    io.run();
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*outcome);
}

}  // namespace corvantis::shell::updater
