#include "shell/gtk/x11_display.hpp"

#include <gtk/gtk.h>

#include <string>

namespace corvantis::shell::gtk {

Status init_gtk_on_x11() {
    gdk_set_allowed_backends("x11");
    // WebKit's web processes start GTK of their own from the environment they inherit; on a
    // Wayland session they would otherwise be Wayland clients under an X11 program.
    g_setenv("GDK_BACKEND", "x11", TRUE);
    if (gtk_init_check(nullptr, nullptr))
        return {};
    const char* display = g_getenv("DISPLAY");
    if (!display || !*display) {
        return fail(
            "No X11 display: DISPLAY is not set (on a Wayland session the companion needs "
            "Xwayland)");
    }
    return fail("Cannot open the X11 display \"" + std::string(display) + "\"");
}

}  // namespace corvantis::shell::gtk
