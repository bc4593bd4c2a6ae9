/*
 * Applies the tray and close preferences to the main window's resize and close events and ignores
 * other windows. Each handler copies the one preference it needs under the Companion lock and
 * releases the lock before acting on it.
 */
#include "core/window_events.hpp"

#include <string>

#include "core/close_behaviour.hpp"
#include "core/companion_state.hpp"
#include "core/main_window.hpp"

namespace corvantis::core {

namespace {

void main_window_resized(shell::Shell& shell) {
    // Minimizing reports a resize; that is how minimize-to-tray learns of it.
    auto minimized = shell.is_minimized(shell::main_window);
    // A failed query counts as not minimized. Ordinary resizes end here, without touching the
    // lock.
    if (!minimized || !*minimized) {
        return;
    }
    bool to_tray = false;
    if (auto guard = companion_of(shell).lock()) {
        to_tray = (*guard)->preferences.minimizeToTray;
    } else {
        return;
    }
    if (to_tray) {
        // Where the icon cannot be shown the window simply stays minimized.
        (void)minimize_to_tray(shell);
    }
}

void main_window_close_requested(shell::Shell& shell, shell::WindowEvent& event) {
    // This value stands when the lock fails, so the user is asked rather than the app quitting.
    std::string behaviour = "ask";
    if (auto guard = companion_of(shell).lock()) {
        behaviour = (*guard)->preferences.closeBehavior;
    }
    if (behaviour == "quit") {
        quit_companion(shell);
        return;
    }
    // Set before the tray is tried: if that fails, the window stays open and the confirmation
    // follows, as it does for "ask".
    event.prevent_close = true;
    if (behaviour == "tray" && close_to_tray(shell)) {
        return;
    }
    (void)emit_confirm_close(shell);
}

}  // namespace

void handle_window_event(shell::Shell& shell, shell::WindowEvent& event) {
    if (event.window != shell::main_window) {
        return;
    }
    switch (event.kind) {
        case shell::WindowEvent::Kind::resized:
            main_window_resized(shell);
            break;
        case shell::WindowEvent::Kind::close_requested:
            main_window_close_requested(shell, event);
            break;
    }
}

}  // namespace corvantis::core
