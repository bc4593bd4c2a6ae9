#pragma once

// Bringing the main window back, and quitting.

#include "shell/shell.hpp"

namespace corvantis::core {

// Unminimizes, shows and focuses the main window; each failure is ignored.
void show_main_window(shell::Shell& shell);

// Saves the preferences (unless the Companion lock is broken) and ends the loop with code 0.
void quit_companion(shell::Shell& shell);

}  // namespace corvantis::core
