#pragma once

// The setup step the process entry installs, and the configuration it runs with. The shipped
// program links shipped_setup.cpp; a test program may link its own definitions instead, so
// nothing a test needs is in the shipped binary.

#include <functional>

#include "config/app_context.hpp"
#include "shell/shell.hpp"
#include "support/result.hpp"

namespace corvantis::app {

std::function<Status(shell::Shell&)> program_setup();

// The configuration to run from the built one; the shipped program runs it unchanged.
Result<config::AppContext> program_configuration(config::AppContext built);

}  // namespace corvantis::app
