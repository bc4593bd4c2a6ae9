#pragma once

#include <asio/awaitable.hpp>

#include "shell/shell.hpp"

namespace corvantis::core {

// The task of the asynchronous command refresh_reference: takes the store, championId and
// useCache in that order (the first missing one is refused by the shell's message), runs the
// fetch and sends the one reply.
asio::awaitable<void> run_refresh_reference(shell::Shell& shell, shell::Invocation invocation);

}  // namespace corvantis::core
