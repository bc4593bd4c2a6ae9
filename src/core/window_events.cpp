#include "core/window_events.hpp"

#include "core/main_window.hpp"

namespace corvantis::core {

void handle_window_event(shell::Shell& shell, shell::WindowEvent& event) {
    // Until the close behaviour is in place, closing the main window quits (saving the
    // preferences), so the program is never left running without a window to reach it.
    if (event.window == shell::main_window &&
        event.kind == shell::WindowEvent::Kind::close_requested) {
        quit_companion(shell);
    }
}

}  // namespace corvantis::core
