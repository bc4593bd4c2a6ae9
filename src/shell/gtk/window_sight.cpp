// Whether anyone can see a window: shown, not minimized and not under the focused fullscreen
// game. A page out of sight is spared the states it would draw for no one.

#include <gtk/gtk.h>

#include <utility>

#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/native_window.hpp"
#include "shell/gtk/x11_properties.hpp"
#include "shell/gtk/xlib.hpp"

namespace corvantis::shell::gtk {
namespace {

// Events on the root window make watch_for_sight recheck every window through update_sight, which
// keeps the last result in in_sight and delivers the held events once a window comes back into
// sight. Windows stacked by the program are left out. Outside X11 covering is not tested, so being
// mapped and not minimized is enough.
bool can_be_seen(NativeWindow& native) {
    GtkWidget* widget = GTK_WIDGET(native.window);
    GdkWindow* own = gtk_widget_get_window(widget);
    if (!own || !gtk_widget_get_mapped(widget) ||
        (gdk_window_get_state(own) & GDK_WINDOW_STATE_ICONIFIED)) {
        return false;
    }
    return !GDK_IS_X11_DISPLAY(gdk_window_get_display(own)) || !covered_by_fullscreen(own);
}

GdkFilterReturn watch_for_sight(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    const auto* event = static_cast<const XEvent*>(xevent);
    bool may_change =
        event->type == ConfigureNotify || event->type == MapNotify || event->type == UnmapNotify;
    if (event->type == PropertyNotify) {
        // The root window announces many property changes; only a new active window can alter what
        // covers ours.
        may_change = event->xproperty.atom == gdk_x11_get_xatom_by_name_for_display(
                                                  gdk_display_get_default(), "_NET_ACTIVE_WINDOW");
    }
    if (may_change) {
        static_cast<GtkShell*>(data)->update_sight_of_all();
    }
    return GDK_FILTER_CONTINUE;
}

}  // namespace

void GtkShell::update_sight(NativeWindow& window) {
    if (window.stacked_by_program) {
        return;  // never held back
    }
    const bool now = can_be_seen(window);
    // The exchange stores the new state and yields the old one, so only a change from unseen to
    // seen goes on.
    if (std::exchange(window.in_sight, now) == now || !now) {
        return;
    }
    for (const auto& [event, payload] : window.held.take()) {
        // Asked again at delivery, because the page may have been reloaded while out of sight and
        // lost its listeners.
        if (window.subscriptions.wants(event)) {
            deliver_event(window, event, payload);
        }
    }
}

void GtkShell::update_sight_of_all() {
    for (const auto& window : windows_) {
        update_sight(*window);
    }
}

void GtkShell::watch_sight() {
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen || !GDK_IS_X11_DISPLAY(gdk_screen_get_display(screen))) {
        return;
    }
    GdkWindow* root = gdk_screen_get_root_window(screen);
    // Adds to the events already selected, since other code listens on the same root window.
    gdk_window_set_events(
        root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK |
                                        GDK_SUBSTRUCTURE_MASK));
    gdk_window_add_filter(root, watch_for_sight, this);
    // Sets the starting state, as no event has come yet for windows that already exist.
    update_sight_of_all();
}

}  // namespace corvantis::shell::gtk
