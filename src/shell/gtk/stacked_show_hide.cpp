#include <gtk/gtk.h>

#include <algorithm>

#include "shell/gtk/native_window.hpp"
#include "shell/gtk/program_stacking.hpp"
#include "shell/gtk/stacking_parts.hpp"
#include "shell/gtk/x11_properties.hpp"
#include "shell/gtk/xlib.hpp"

namespace corvantis::shell::gtk {
namespace {

// Mapped while a focused fullscreen window is active, an unmanaged window is drawn below that
// window by some compositors (kwin on Wayland), and so is one that had no bounding shape or no
// opacity when that window took the focus; one mapped and whole then stays above it. So once
// mapped the unmanaged window stays mapped and whole: hidden, it is emptied instead, drawing
// only see-through pixels (cut to nothing where no compositor would make them so) and taking
// no pointer (no input shape). Its page is hidden meanwhile.
void set_emptied(NativeWindow& native, bool emptied) {
    native.emptied = emptied;
    if (native.view) {
        gtk_widget_set_visible(GTK_WIDGET(native.view), !emptied);
    }
    gtk_widget_queue_draw(GTK_WIDGET(native.window));
    apply_shape(native);
    set_click_through(native, native.click_through);
    refresh_geometry(native);
}

gboolean draw_emptied(GtkWidget*, cairo_t* cairo, gpointer data) {
    if (static_cast<NativeWindow*>(data)->emptied) {
        cairo_set_source_rgba(cairo, 0, 0, 0, 0);
        cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cairo);
    }
    return FALSE;
}

}  // namespace

void keep_mapped(NativeWindow& native) {
    g_signal_connect(native.window, "draw", G_CALLBACK(draw_emptied), &native);
    start_stacking_nudge(native);
    map_emptied(native);
    nudge_stacking(native);  // should a fullscreen window be active already
}

void map_emptied(NativeWindow& native) {
    GtkWidget* widget = GTK_WIDGET(native.window);
    set_emptied(native, true);
    const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
    gtk_window_move(native.window, native.placed_outer.x / scale, native.placed_outer.y / scale);
    gtk_widget_show(widget);
}

void unmap_emptied(NativeWindow& native) {
    if (native.emptied) {
        gtk_widget_hide(GTK_WIDGET(native.window));
        set_emptied(native, false);
    }
}

void show_window(NativeWindow& native) {
    GtkWidget* widget = GTK_WIDGET(native.window);
    if (native.releasing) {
        native.show_after_release = true;
        return;
    }
    if (native.emptied) {
        // At its place already, unless the program moved it meanwhile, and raised over
        // whatever came since.
        const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
        gdk_window_move(own_window(native), native.placed_outer.x / scale,
                        native.placed_outer.y / scale);
        set_emptied(native, false);
        gdk_window_raise(own_window(native));
        return;
    }
    if (native.stacked_by_program && !gtk_widget_get_visible(widget)) {
        // Mapped again, the window goes back to its own place, not one a manager picks.
        const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
        const int x = native.placed_outer.x / scale, y = native.placed_outer.y / scale;
        gtk_window_move(native.window, x, y);
        // GTK asks for a place only when it differs from the one it last asked for, and a
        // manager may have moved the window since (sway centres it in edit mode).
        if (native.unmanaged) {
            gdk_window_move(own_window(native), x, y);
        }
    }
    const bool handed_over =
        native.stacked_by_program && !native.unmanaged && !gtk_widget_get_visible(widget);
    if (handed_over) {
        native.place_before_managed = native.placed_outer;
        native.dragged_by_player = false;
        watch_place(native);
        native.dialog_of = 0;
        set_owner(native, 0);
    }
    if (native.stacked_by_program && !native.unmanaged) {
        note_focus_before(native);
    }
    gtk_widget_show(widget);
    if (native.stacked_by_program && !native.unmanaged) {
        // Managed, in edit mode, it must come above a fullscreen game, which managers lift
        // over every other window while it has the focus; so it takes the focus, as the mode
        // allows. The server's time: the player's last click on the game came before.
        gtk_window_present_with_time(native.window, gdk_x11_get_server_time(own_window(native)));
    }
    if (handed_over) {
        watch_stacking_over_game(native);
    }
}

void hide_window(NativeWindow& native) {
    native.show_after_release = false;
    stop_watching_place(native);
    if (native.stacked_by_program && native.unmanaged &&
        gtk_widget_get_visible(GTK_WIDGET(native.window))) {
        set_emptied(native, true);
        return;
    }
    Window focus_to = 0;
    if (native.stacked_by_program && !native.unmanaged &&
        gtk_widget_get_visible(GTK_WIDGET(native.window))) {
        keep_place(native);
        focus_to = focus_to_give_back(native);
    }
    gtk_widget_hide(GTK_WIDGET(native.window));
    give_focus_back(native, focus_to);
}

}  // namespace corvantis::shell::gtk
