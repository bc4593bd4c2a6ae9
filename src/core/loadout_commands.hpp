#pragma once

#include <asio/awaitable.hpp>

#include "shell/shell.hpp"

namespace corvantis::core {

// The two loadout commands as runtime tasks: each takes its inputs (the `imports` slot, then the
// arguments), runs its body and sends the one reply.
asio::awaitable<void> run_prepare_loadout(shell::Shell& shell, shell::Invocation invocation);
asio::awaitable<void> run_import_loadout(shell::Shell& shell, shell::Invocation invocation);

}  // namespace corvantis::core
