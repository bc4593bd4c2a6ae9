#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <utility>

#include "shell/gtk/native_window.hpp"
#include "shell/gtk/stacking_parts.hpp"
#include "shell/gtk/x11_properties.hpp"
#include "shell/gtk/xlib.hpp"

namespace corvantis::shell::gtk {
namespace {

// A request about a window to its manager, made on the player's behalf as a pager makes it,
// since it follows the player's own shortcut or click.
void ask_manager(NativeWindow& native, Window about, const char* request,
                 std::array<long, 5> data) {
    GdkWindow* own = own_window(native);
    GdkDisplay* gdk_display = gdk_window_get_display(own);
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
    const Window root = GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_window_get_screen(own)));
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = about;
    event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(gdk_display, request);
    event.xclient.format = 32;
    std::ranges::copy(data, event.xclient.data.l);
    gdk_x11_display_error_trap_push(gdk_display);
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
}

constexpr long from_pager = 2;

void ask_to_activate(NativeWindow& native, Window window) {
    const guint32 now = gdk_x11_get_server_time(own_window(native));
    ask_manager(native, window, "_NET_ACTIVE_WINDOW", {from_pager, now, 0, 0, 0});
}

// A manager may focus another window of the program's after the request that gives the focus
// back, in its own handling of the unmap (mutter and muffin, the main window, on a busy
// machine); so for a second the request is made again while one of the program's windows holds
// the focus. Another program's window there is the player's choice, and ends the watch.
constexpr guint refocus_poll_ms = 100;
constexpr int refocus_polls = 10;

gboolean watch_focus_given_back(gpointer data) {
    auto& native = *static_cast<NativeWindow*>(data);
    GdkWindow* own = own_window(native);
    const bool managed_again =
        !native.unmanaged && gtk_widget_get_visible(GTK_WIDGET(native.window));
    const Window active = active_window(own);
    const bool programs_own = active != 0 && gdk_x11_window_lookup_for_display(
                                                 gdk_window_get_display(own), active) != nullptr;
    if (managed_again || (active != 0 && active != native.refocus_to && !programs_own) ||
        ++native.refocus_polls_done > refocus_polls) {
        native.refocus_poll = 0;
        return G_SOURCE_REMOVE;
    }
    if (programs_own) {
        ask_to_activate(native, native.refocus_to);
    }
    return G_SOURCE_CONTINUE;
}

bool minimized(GdkDisplay* gdk_display, Window window) {
    constexpr unsigned long iconic = 3;
    const auto state =
        property_items(gdk_display, window, "WM_STATE",
                       gdk_x11_get_xatom_by_name_for_display(gdk_display, "WM_STATE"));
    return !state.empty() && state[0] == iconic;
}

}  // namespace

void note_focus_before(NativeWindow& native) {
    GdkWindow* own = own_window(native);
    const Window active = active_window(own);
    if (active == 0 || active == GDK_WINDOW_XID(own)) {
        return;  // shown again while it has the focus: the one noted first stays
    }
    native.focus_before = active;
    native.focus_before_fullscreen = is_fullscreen(gdk_window_get_display(own), active);
}

// Before the managed window is unmapped: the window to give the focus back to once it is, the
// one that had it before, unless the player has given it to yet another window meanwhile.
Window focus_to_give_back(NativeWindow& native) {
    GdkWindow* own = own_window(native);
    const Window before = std::exchange(native.focus_before, 0);
    const Window active = active_window(own);
    // Still the one before: the manager may not have moved the focus yet (edit mode left at
    // once), and may end its fullscreen when it does.
    const Window to = active == 0 || active == before || active == GDK_WINDOW_XID(own) ? before : 0;
    // A game that minimized itself when it lost the focus (exclusive fullscreen) is brought back
    // before the window goes: a manager focuses some window when the focused one is unmapped
    // (mutter the last one not minimized, the main window), and a later request might lose.
    if (to && minimized(gdk_window_get_display(own), to)) {
        ask_to_activate(native, to);
    }
    return to;
}

// After the managed window is unmapped, which the manager handles first (and may focus some
// other window then). The window is asked to be fullscreen again if it was, since a manager
// (i3) ends that when another window takes the focus, and may not have done so yet when the
// window's state is read: asked after the map, the request comes after that end.
void give_focus_back(NativeWindow& native, Window to) {
    if (!to) {
        return;
    }
    GdkDisplay* display = gdk_window_get_display(own_window(native));
    ask_to_activate(native, to);
    native.refocus_to = to;
    native.refocus_polls_done = 0;
    if (!native.refocus_poll) {
        native.refocus_poll = g_timeout_add(refocus_poll_ms, watch_focus_given_back, &native);
    }
    if (native.focus_before_fullscreen) {
        constexpr long add = 1;
        const long fullscreen = static_cast<long>(
            gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE_FULLSCREEN"));
        ask_manager(native, to, "_NET_WM_STATE", {add, fullscreen, 0, from_pager, 0});
    }
}

}  // namespace corvantis::shell::gtk
