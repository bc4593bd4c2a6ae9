#pragma once

#include "shell/shell.hpp"

namespace corvantis::core {

// The one handler of every page command. Answers false, leaving the reply to the shell, for a
// name outside the command table; otherwise sees that the call gets exactly one reply: at once
// for the synchronous commands, from a runtime task for the asynchronous ones.
bool dispatch_command(shell::Shell& shell, shell::Invocation& invocation);

}  // namespace corvantis::core
