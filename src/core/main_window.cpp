/*
 * Brings the main window to the front and ends the program, going on past steps that fail.
 */
#include "core/main_window.hpp"

#include <cstdlib>

#include "core/companion_state.hpp"
#include "core/preferences_file.hpp"

namespace corvantis::core {

void show_main_window(shell::Shell& shell) {
    if (!shell.has_window(shell::main_window)) {
        return;
    }
    (void)shell.unminimize(shell::main_window);
    (void)shell.show(shell::main_window);
    (void)shell.set_focus(shell::main_window);
}

void quit_companion(shell::Shell& shell) {
    // The guard lives only as long as this `if`, so the lock is free again before the exit below.
    if (auto guard = companion_of(shell).lock()) {
        // A failed save must not keep the user from quitting.
        (void)store_preferences(shell, (*guard)->preferences);
    }
    if (!shell.exit(0)) {
        std::exit(0);
    }
}

}  // namespace corvantis::core
