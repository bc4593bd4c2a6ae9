#include <gtk/gtk.h>

#include "shell/gtk/native_window.hpp"
#include "shell/gtk/program_stacking.hpp"
#include "shell/gtk/stacking_parts.hpp"
#include "shell/gtk/x11_properties.hpp"
#include "shell/gtk/xlib.hpp"

namespace corvantis::shell::gtk {
namespace {

enum class Hold { managed, frame_kept, released };

// Who still holds the window: its manager; only the manager's frame, around a window it no
// longer manages (weston keeps it there); or none: back on the root, without a managed state.
Hold hold_on(NativeWindow& native) {
    GdkWindow* own = own_window(native);
    Display* display = GDK_WINDOW_XDISPLAY(own);
    const Window window = GDK_WINDOW_XID(own);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) {
        return Hold::released;
    }
    if (children) {
        XFree(children);
    }
    GdkDisplay* gdk_display = gdk_window_get_display(own);
    const auto state =
        property_items(gdk_display, window, "WM_STATE",
                       gdk_x11_get_xatom_by_name_for_display(gdk_display, "WM_STATE"));
    if (!state.empty() && state[0] != 0) {  // neither none nor WithdrawnState
        return Hold::managed;
    }
    return parent == root ? Hold::released : Hold::frame_kept;
}

// Mapped in a frame its manager no longer shows, the window would never be seen; so once the
// manager has had time to put it back on the root itself, the program does.
void take_out_of_frame(NativeWindow& native) {
    GdkWindow* own = own_window(native);
    Display* display = GDK_WINDOW_XDISPLAY(own);
    const Window root = GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_window_get_screen(own)));
    XReparentWindow(display, GDK_WINDOW_XID(own), root, native.placed_outer.x,
                    native.placed_outer.y);
}

constexpr int release_polls = 50;     // of 20 ms: a manager that never lets go holds it 1 s
constexpr int frame_kept_polls = 10;  // a manager that lets go puts the window back by then

gboolean wait_released(gpointer data) {
    auto& native = *static_cast<NativeWindow*>(data);
    const Hold hold = hold_on(native);
    if (hold == Hold::frame_kept && native.release_polls_done >= frame_kept_polls) {
        take_out_of_frame(native);
    }
    if (hold != Hold::released && ++native.release_polls_done < release_polls) {
        return G_SOURCE_CONTINUE;
    }
    native.releasing = false;
    if (native.show_after_release || native.unmanaged) {
        // The manager may have put back the size it knew while letting go.
        int width = 0, height = 0;
        gtk_window_get_size(native.window, &width, &height);
        gdk_window_resize(own_window(native), width, height);
    }
    if (native.show_after_release) {
        native.show_after_release = false;
        show_window(native);
    } else if (native.unmanaged) {
        map_emptied(native);  // taken back hidden: mapped all the same
    }
    if (native.unmanaged) {
        nudge_stacking(native);
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

// Managed, the window is made a dialog of the fullscreen game where the manager would keep the
// game above it otherwise (game_dialog.cpp); unmanaged, it is no one's. A dialog in type too:
// marco keeps a fullscreen window on top while a window it owns has the focus, and lifts that
// one along only when it is a dialog. Unmanaged it is a utility window,
// a type that sway does not give the keyboard to when such a window is mapped (the shortcuts
// then reached the program only now and then).
void set_owner(NativeWindow& native, Window owner) {
    GdkWindow* own = own_window(native);
    Display* display = GDK_WINDOW_XDISPLAY(own);
    if (owner) {
        XSetTransientForHint(display, GDK_WINDOW_XID(own), owner);
    } else {
        XDeleteProperty(display, GDK_WINDOW_XID(own), XA_WM_TRANSIENT_FOR);
    }
    gdk_window_set_type_hint(own, owner              ? GDK_WINDOW_TYPE_HINT_DIALOG
                                  : native.unmanaged ? GDK_WINDOW_TYPE_HINT_UTILITY
                                                     : GDK_WINDOW_TYPE_HINT_NORMAL);
}

void set_window_focusable(NativeWindow& native, bool focusable) {
    gtk_window_set_accept_focus(native.window, focusable);
    gtk_window_set_focus_on_map(native.window, focusable);
    if (!native.stacked_by_program || native.unmanaged == !focusable) {
        return;
    }
    GtkWidget* widget = GTK_WIDGET(native.window);
    const bool shown =
        (gtk_widget_get_visible(widget) && !native.emptied) || native.show_after_release;
    if (native.emptied) {
        unmap_emptied(native);  // hidden: the mode changes only while unmapped
    } else if (gtk_widget_get_visible(widget)) {
        stop_watching_place(native);
        Window focus_to = 0;
        if (native.unmanaged) {
            refresh_geometry(native);
        } else {
            keep_place(native);
            focus_to = focus_to_give_back(native);
        }
        gtk_widget_hide(widget);
        give_focus_back(native, focus_to);
    }
    native.unmanaged = !focusable;
    if (native.unmanaged) {
        set_owner(native, 0);
    }
    gdk_window_set_override_redirect(own_window(native), native.unmanaged);
    pace_frames_when_managed(native);
    apply_shape(native);
    // Mapped again before its manager let go of it, the window would be taken back into a
    // frame; so it waits. A change of mode comes with a show, and should none follow, the
    // window comes back by itself.
    native.show_after_release = shown;
    native.release_polls_done = 0;
    if (!native.releasing) {
        native.releasing = true;
        g_timeout_add(20, wait_released, &native);
    }
}

}  // namespace corvantis::shell::gtk
