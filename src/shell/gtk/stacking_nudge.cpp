// A compositor (kwin on Wayland) draws an unmanaged window that is mapped while a focused
// fullscreen window is active below that window, and puts it back on top only when it sorts its
// windows again, as it does when another unmanaged window it knows is unmapped. Taken back from
// its manager (edit mode ends) the overlay must be mapped anew, so a see-through 1 x 1 unmanaged
// window of its own, taking no pointer, is unmapped and mapped again a little later, twice, since
// a busy compositor may take the overlay on late.

#include <gtk/gtk.h>

#include <array>

#include "shell/gtk/native_window.hpp"
#include "shell/gtk/stacking_parts.hpp"

namespace corvantis::shell::gtk {
namespace {

constexpr std::array<guint, 2> nudge_after_ms = {400, 1500};

gboolean draw_helper(GtkWidget*, cairo_t* cairo, gpointer) {
    cairo_set_source_rgba(cairo, 0, 0, 0, 0);
    cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cairo);
    return TRUE;
}

// Without a compositor its see-through pixel would show black: it is cut to nothing then.
void take_no_pointer(GtkWidget* widget) {
    cairo_region_t* nothing = cairo_region_create();
    gtk_widget_input_shape_combine_region(widget, nothing);
    const bool composited = gdk_screen_is_composited(gtk_widget_get_screen(widget));
    gtk_widget_shape_combine_region(widget, composited ? nullptr : nothing);
    cairo_region_destroy(nothing);
}

void helper_composited_changed(GdkScreen*, gpointer data) {
    take_no_pointer(GTK_WIDGET(data));
}

gboolean nudge(gpointer data) {
    auto& native = *static_cast<NativeWindow*>(data);
    GtkWidget* helper = GTK_WIDGET(native.nudge_window);
    gtk_widget_hide(helper);
    gtk_widget_show(helper);
    take_no_pointer(helper);
    if (++native.nudges_done < nudge_after_ms.size()) {
        native.nudge_timer = g_timeout_add(
            nudge_after_ms[native.nudges_done] - nudge_after_ms[native.nudges_done - 1], nudge,
            data);
        return G_SOURCE_REMOVE;
    }
    native.nudge_timer = 0;
    return G_SOURCE_REMOVE;
}

}  // namespace

void start_stacking_nudge(NativeWindow& native) {
    GtkWidget* helper = gtk_window_new(GTK_WINDOW_POPUP);
    native.nudge_window = GTK_WINDOW(helper);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(helper))) {
        gtk_widget_set_visual(helper, visual);
    }
    gtk_widget_set_app_paintable(helper, TRUE);
    g_signal_connect(helper, "draw", G_CALLBACK(draw_helper), nullptr);
    gtk_window_set_accept_focus(native.nudge_window, FALSE);
    gtk_window_move(native.nudge_window, 0, 0);
    gtk_window_resize(native.nudge_window, 1, 1);
    gtk_widget_realize(helper);
    gdk_window_set_type_hint(gtk_widget_get_window(helper), GDK_WINDOW_TYPE_HINT_UTILITY);
    take_no_pointer(helper);
    g_signal_connect(gtk_widget_get_screen(helper), "composited-changed",
                     G_CALLBACK(helper_composited_changed), helper);
    gtk_widget_show(helper);
}

void nudge_stacking(NativeWindow& native) {
    if (!native.nudge_window) {
        return;
    }
    if (native.nudge_timer) {
        g_source_remove(native.nudge_timer);
    }
    native.nudges_done = 0;
    native.nudge_timer = g_timeout_add(nudge_after_ms[0], nudge, &native);
}

}  // namespace corvantis::shell::gtk
