#pragma once

#include "shell/shell.hpp"
#include "support/result.hpp"

namespace corvantis::core {

// Run once by the shell on the main thread once the windows exist: registers the shared
// states, loads the preferences, places the overlay, registers the shortcuts, builds the tray
// and starts the background tasks. The first failing step fails the whole start.
Status setup_companion(shell::Shell& shell);

}  // namespace corvantis::core
