#pragma once

// Reading other programs' windows through the window manager's properties. X11 only.

#include <gdk/gdk.h>

#include <vector>

#include "shell/gtk/xlib.hpp"

namespace corvantis::shell::gtk {

// A window's property as 32-bit items; none when it has no such property or is gone.
std::vector<unsigned long> property_items(GdkDisplay* gdk_display, Window window, const char* name,
                                          Atom type);

// The window the manager says has the focus; 0 when none has.
Window active_window(GdkWindow* own);

// Whether the manager shows the window fullscreen.
bool is_fullscreen(GdkDisplay* gdk_display, Window window);

// The focused fullscreen window of another program (the game), if there is one. Some managers
// (fluxbox) keep a fullscreen window in a layer above every ordinary one even when it loses the
// focus; only its own dialogs come over it there.
Window focused_fullscreen(GdkWindow* own);

// Whether the focused fullscreen window of another program covers the whole of `own`, framed.
// Managers keep a focused fullscreen window above every other window they manage.
bool covered_by_fullscreen(GdkWindow* own);

}  // namespace corvantis::shell::gtk
