#include <gtk/gtk.h>

#include <algorithm>

#include "shell/gtk/native_window.hpp"
#include "shell/gtk/program_stacking.hpp"
#include "shell/gtk/stacking_parts.hpp"

namespace corvantis::shell::gtk {
namespace {

// Some managers (i3) put their frame, not the window, at the place first asked for, whatever
// the window's gravity, or report a passing place; others (fluxbox) carry out an earlier request
// late. So for a while after its manager maps it, the window is moved by what it is off
// whenever it is not where it should be, a few times at most, until the player drags it.
constexpr int place_corrections = 3;
constexpr gint64 place_watch_us = 3'000'000;
constexpr guint place_poll_ms = 100;  // a manager may move the window without telling it

void correct_place(NativeWindow& native) {
    if (!native.place_to_check) {
        return;
    }
    GdkWindow* own = own_window(native);
    if (!own || !gdk_window_is_visible(own)) {
        return;  // not mapped by its manager yet
    }
    const gint64 now = g_get_monotonic_time();
    if (!native.place_watch_until) {
        native.place_watch_until = now + place_watch_us;
    } else if (now > native.place_watch_until) {
        stop_watching_place(native);
        return;
    }
    const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(native.window)));
    const int wanted_x = native.place_to_check->x / scale;
    const int wanted_y = native.place_to_check->y / scale;
    int x = 0, y = 0;
    gdk_window_get_origin(own, &x, &y);
    // Until the manager has carried out the last correction, the window is where it was then.
    if ((x == wanted_x && y == wanted_y) ||
        (native.place_corrections_done > 0 && native.place_seen.x == x &&
         native.place_seen.y == y)) {
        return;
    }
    if (native.place_corrections_done >= place_corrections) {
        stop_watching_place(native);
        return;
    }
    ++native.place_corrections_done;
    native.place_seen = {x, y};
    native.place_asked.x -= x - wanted_x;
    native.place_asked.y -= y - wanted_y;
    gtk_window_move(native.window, native.place_asked.x, native.place_asked.y);
}

gboolean mapped_or_moved(GtkWidget*, GdkEvent*, gpointer data) {
    correct_place(*static_cast<NativeWindow*>(data));
    return FALSE;
}

}  // namespace

// Before the managed window is unmapped: its place from then on is where the player dragged
// it, or else the one it had before. A manager may have put it elsewhere and not let it go
// back (sway centres it, weston moves it up).
void keep_place(NativeWindow& native) {
    refresh_geometry(native);
    if (!native.dragged_by_player) {
        native.placed_outer = native.place_before_managed;
    }
}

void follow_place_changes(NativeWindow& native) {
    GtkWidget* widget = GTK_WIDGET(native.window);
    g_signal_connect_after(widget, "map-event", G_CALLBACK(mapped_or_moved), &native);
    g_signal_connect_after(widget, "configure-event", G_CALLBACK(mapped_or_moved), &native);
}

void stop_watching_place(NativeWindow& native) {
    native.place_to_check.reset();
    if (native.place_poll) {
        g_source_remove(native.place_poll);
        native.place_poll = 0;
    }
}

void watch_place(NativeWindow& native) {
    const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(native.window)));
    stop_watching_place(native);
    native.place_to_check = native.placed_outer;
    native.place_asked = {native.placed_outer.x / scale, native.placed_outer.y / scale};
    native.place_corrections_done = 0;
    native.place_watch_until = 0;  // from the map on
    native.place_poll = g_timeout_add(
        place_poll_ms,
        [](gpointer data) -> gboolean {
            auto& watched = *static_cast<NativeWindow*>(data);
            const guint self = watched.place_poll;
            watched.place_poll = 0;  // a watch that ends here ends by this return
            correct_place(watched);
            if (!watched.place_to_check) {
                return G_SOURCE_REMOVE;
            }
            watched.place_poll = self;
            return G_SOURCE_CONTINUE;
        },
        &native);
}

void moved_by_player(NativeWindow& native) {
    stop_watching_place(native);
    native.dragged_by_player = true;
}

}  // namespace corvantis::shell::gtk
