#pragma once

#include "core/shared_states.hpp"
#include "shell/shell.hpp"
#include "support/result.hpp"

namespace corvantis::core {

// Run once by the shell on the main thread once the windows exist: registers the shared
// states, loads the preferences, places the overlay, registers the shortcuts, builds the tray
// and starts the background tasks. The first failing step fails the whole start.
// Reference requests go to the compiled service host.
Status setup_companion(shell::Shell& shell);

// The same with reference requests sent to `reference_service`: for test programs only.
Status setup_companion_for(shell::Shell& shell, const ReferenceService& reference_service);

}  // namespace corvantis::core
