#pragma once

// The program is an X11 client on every session: on a Wayland one it runs through Xwayland, on
// the same X server as the game under Wine, where key grabs, stacking, positions and input
// shapes work as they do on X11 and the pointer's root position is the desktop's.

#include "support/result.hpp"

namespace corvantis::shell::gtk {

// Starts GTK on the X11 display DISPLAY names, whatever backend the session would pick; fails
// with a sentence for the user when there is no such display. The processes the program starts
// inherit the choice. Before any other thread starts.
Status init_gtk_on_x11();

}  // namespace corvantis::shell::gtk
