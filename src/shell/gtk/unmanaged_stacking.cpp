#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "shell/gtk/native_window.hpp"
#include "shell/gtk/program_stacking.hpp"
#include "shell/gtk/stacking_parts.hpp"
#include "shell/gtk/xlib.hpp"

namespace corvantis::shell::gtk {
namespace {

void composited_changed(GdkScreen*, gpointer data) {
    apply_shape(*static_cast<NativeWindow*>(data));
}

// Managers raise the windows they manage over unmanaged ones (a focused fullscreen game
// above all), so whenever another window of the screen is mapped or restacked, the shown
// unmanaged window is raised again. Its own restacking is no cause, so this never loops.
GdkFilterReturn watch_screen(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto& native = *static_cast<NativeWindow*>(data);
    const auto* event = static_cast<const XEvent*>(xevent);
    Window changed = 0;
    if (event->type == ConfigureNotify) {
        changed = event->xconfigure.window;
    } else if (event->type == MapNotify) {
        changed = event->xmap.window;
    } else {
        return GDK_FILTER_CONTINUE;
    }
    GdkWindow* own = own_window(native);
    if (native.unmanaged && own && gtk_widget_get_mapped(GTK_WIDGET(native.window)) &&
        changed != GDK_WINDOW_XID(own)) {
        gdk_window_raise(own);
    }
    return GDK_FILTER_CONTINUE;
}

}  // namespace

// Without a compositing manager a see-through window shows black where it is see-through,
// so the unmanaged window is cut to what its page draws. Managed (edit mode) it stays whole,
// since the window's shape also bounds where it takes the pointer. The cut is the X server's
// alone: GTK, told of it, draws the accelerated view's frame into a shaped window at the wrong
// height, and most of the card would stay black. Emptied while hidden, it is cut to nothing.
void apply_shape(NativeWindow& native) {
    GtkWidget* widget = GTK_WIDGET(native.window);
    GdkWindow* own = own_window(native);
    if (!own) {
        return;
    }
    Display* display = GDK_WINDOW_XDISPLAY(own);
    const Window window = GDK_WINDOW_XID(own);
    const bool composited = gdk_screen_is_composited(gtk_widget_get_screen(widget));
    if (native.emptied && !composited) {
        XShapeCombineRectangles(display, window, ShapeBounding, 0, 0, nullptr, 0, ShapeSet,
                                Unsorted);
        return;
    }
    const bool cut =
        native.unmanaged && !native.emptied && !native.content_region.empty() && !composited;
    if (!cut) {
        XShapeCombineMask(display, window, ShapeBounding, 0, 0, None, ShapeSet);
        return;
    }
    const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
    std::vector<XRectangle> covered;
    for (const auto& part : native.content_region) {
        const int left = static_cast<int>(std::floor(part.x)) * scale;
        const int top = static_cast<int>(std::floor(part.y)) * scale;
        const int right = static_cast<int>(std::ceil(part.x + part.width)) * scale;
        const int bottom = static_cast<int>(std::ceil(part.y + part.height)) * scale;
        if (right > left && bottom > top) {
            covered.push_back({static_cast<short>(left), static_cast<short>(top),
                               static_cast<unsigned short>(right - left),
                               static_cast<unsigned short>(bottom - top)});
        }
    }
    XShapeCombineRectangles(display, window, ShapeBounding, 0, 0, covered.data(),
                            static_cast<int>(covered.size()), ShapeSet, Unsorted);
}

// GTK paces a window's frames by the compositor's word that it showed the last one. A
// compositor may never send that for an unmanaged window's first frame (mutter on a busy
// machine, now and then), and the page would then stay unpainted for good; so the unmanaged
// window draws unpaced, and a managed one is paced again.
void pace_frames_when_managed(NativeWindow& native) {
    gdk_x11_window_set_frame_sync_enabled(own_window(native), !native.unmanaged);
}

bool stacked_by_program(const config::WindowConfig& config) {
    return config.always_on_top && !config.decorations && !config.focusable;
}

void start_program_stacking(NativeWindow& native) {
    GtkWidget* widget = GTK_WIDGET(native.window);
    GdkDisplay* display = gtk_widget_get_display(widget);
    if (!GDK_IS_X11_DISPLAY(display)) {
        return;
    }
    native.stacked_by_program = true;
    native.unmanaged = true;
    // Positions are the window's own, not its frame's, when a manager frames it.
    gtk_window_set_gravity(native.window, GDK_GRAVITY_STATIC);
    gtk_widget_realize(widget);
    gdk_window_set_override_redirect(own_window(native), TRUE);
    set_owner(native, 0);
    pace_frames_when_managed(native);
    GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(widget));
    gdk_window_set_events(
        root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_SUBSTRUCTURE_MASK));
    gdk_window_add_filter(root, watch_screen, &native);
    follow_place_changes(native);
    follow_minimized_game(native);
    g_signal_connect(gtk_widget_get_screen(widget), "composited-changed",
                     G_CALLBACK(composited_changed), &native);
    // Mapped from the start, before any game goes fullscreen, and emptied until shown.
    keep_mapped(native);
}

void set_content_region(NativeWindow& native, std::vector<LogicalRect> parts) {
    native.content_region = std::move(parts);
    if (native.stacked_by_program) {
        apply_shape(native);
    }
}

}  // namespace corvantis::shell::gtk
