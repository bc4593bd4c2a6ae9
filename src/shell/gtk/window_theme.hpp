#pragma once

// GTK's own parts of the windows (the web views' context menus, GTK dialogs) in the theme the
// configuration gives them.

#include <vector>

#include "config/app_context.hpp"

namespace corvantis::shell::gtk {

// GTK 3 keeps one theme variant per screen, not per window: a window that asks for dark (or
// light) gets it for the whole program; windows that follow the system have no GTK parts of
// their own to show it on. Main thread, before the windows are made.
void apply_window_themes(const std::vector<config::WindowConfig>& windows);

}  // namespace corvantis::shell::gtk
