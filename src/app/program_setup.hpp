#pragma once

// The setup step the process entry installs. The shipped program links shipped_setup.cpp; a
// test program may link its own definition instead, so nothing a test needs is in the shipped
// binary.

#include <functional>

#include "shell/shell.hpp"
#include "support/result.hpp"

namespace corvantis::app {

std::function<Status(shell::Shell&)> program_setup();

}  // namespace corvantis::app
