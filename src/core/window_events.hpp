#pragma once

#include "shell/shell.hpp"

namespace corvantis::core {

// The one listener for every window's events.
void handle_window_event(shell::Shell& shell, shell::WindowEvent& event);

}  // namespace corvantis::core
