#include <gtk/gtk.h>

#include <memory>
#include <span>
#include <vector>

#include "shell/gtk/native_window.hpp"
#include "shell/gtk/stacking_parts.hpp"
#include "shell/gtk/x11_properties.hpp"
#include "shell/gtk/xlib.hpp"

// Handed to its manager, the window is made the dialog of the fullscreen game it took the focus
// from only where the manager keeps that game above it even so (fluxbox keeps a fullscreen
// window above every window but its own transients). Elsewhere it stays no one's: a game in
// exclusive fullscreen (Direct3D under Wine, as on Windows) minimizes itself when it loses the
// focus, and a manager minimizes a window's dialogs with it, the card too.

namespace corvantis::shell::gtk {
namespace {

struct XFreeRelease {
    void operator()(Window* windows) const { XFree(windows); }
};

// The window's parent and, when asked, its children from bottom to top.
bool query_tree(Display* display, Window window, Window& parent, std::vector<Window>* children) {
    Window root = 0;
    Window* listed = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &listed, &count)) {
        return false;
    }
    const std::unique_ptr<Window, XFreeRelease> owned(listed);
    if (children && listed) {
        const std::span all(listed, count);
        children->assign(all.begin(), all.end());
    }
    return true;
}

// The child of the root that holds the window: its manager's frame, or itself.
Window top_level(Display* display, Window root, Window window) {
    for (int depth = 0; depth < 16 && window; ++depth) {
        Window parent = 0;
        if (!query_tree(display, window, parent, nullptr)) {
            return 0;
        }
        if (parent == root) {
            return window;
        }
        window = parent;
    }
    return 0;
}

// Whether the game is viewable and stacked above the window.
bool game_above(NativeWindow& native, Window game) {
    GdkWindow* own = own_window(native);
    GdkDisplay* gdk_display = gdk_window_get_display(own);
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
    const Window root = GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_window_get_screen(own)));
    gdk_x11_display_error_trap_push(gdk_display);
    XWindowAttributes seen{};
    const bool viewable =
        XGetWindowAttributes(display, game, &seen) && seen.map_state == IsViewable;
    const Window game_top = viewable ? top_level(display, root, game) : 0;
    const Window own_top = top_level(display, root, GDK_WINDOW_XID(own));
    std::vector<Window> stacking;
    Window parent = 0;
    const bool listed = game_top && own_top && query_tree(display, root, parent, &stacking);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
    if (!listed) {
        return false;
    }
    for (const Window window : stacking) {
        if (window == game_top) {
            return false;  // below the window, or the window's own
        }
        if (window == own_top) {
            return true;
        }
    }
    return false;
}

// A manager stacks the window it maps and focuses within moments; two looks in a row at the
// game above it tell one that keeps it there (fluxbox then leaves the game the focus, too).
constexpr guint stacking_poll_ms = 100;
constexpr int stacking_polls = 30;  // from the show: the manager may take a while to map it
constexpr int looks_at_game_above = 2;

gboolean look_at_stacking(gpointer data) {
    auto& native = *static_cast<NativeWindow*>(data);
    GdkWindow* own = own_window(native);
    const Window game = native.focus_before_fullscreen ? native.focus_before : 0;
    if (native.unmanaged || !game || !gtk_widget_get_visible(GTK_WIDGET(native.window)) ||
        ++native.stacking_polls_done > stacking_polls) {
        native.stacking_poll = 0;
        return G_SOURCE_REMOVE;
    }
    if (!gdk_window_is_viewable(own)) {
        return G_SOURCE_CONTINUE;  // not mapped by the manager yet
    }
    if (!game_above(native, game)) {
        native.stacking_poll = 0;  // above the game (or the game is minimized): as it should be
        return G_SOURCE_REMOVE;
    }
    if (++native.game_above_seen < looks_at_game_above) {
        return G_SOURCE_CONTINUE;
    }
    native.stacking_poll = 0;
    native.dialog_of = game;
    set_owner(native, game);
    gtk_window_present_with_time(native.window, gdk_x11_get_server_time(own));
    return G_SOURCE_REMOVE;
}

// Should the game minimize after all while the window is its dialog, the manager takes the
// window away with it (unmapped, minimized or not): it is shown again as no one's. Nothing else
// unmaps it while it is to be shown.
gboolean on_unmapped(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto& native = *static_cast<NativeWindow*>(data);
    if (!native.unmanaged && native.dialog_of && gtk_widget_get_visible(widget)) {
        native.dialog_of = 0;
        set_owner(native, 0);
        gtk_window_present_with_time(native.window, gdk_x11_get_server_time(own_window(native)));
    }
    return FALSE;
}

}  // namespace

void watch_stacking_over_game(NativeWindow& native) {
    if (native.stacking_poll) {
        g_source_remove(native.stacking_poll);
        native.stacking_poll = 0;
    }
    native.stacking_polls_done = 0;
    native.game_above_seen = 0;
    if (!native.dialog_of && native.focus_before && native.focus_before_fullscreen) {
        native.stacking_poll = g_timeout_add(stacking_poll_ms, look_at_stacking, &native);
    }
}

void follow_minimized_game(NativeWindow& native) {
    g_signal_connect_after(native.window, "unmap-event", G_CALLBACK(on_unmapped), &native);
}

}  // namespace corvantis::shell::gtk
