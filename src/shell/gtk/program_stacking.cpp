#include "shell/gtk/program_stacking.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "shell/gtk/native_window.hpp"
#include "shell/gtk/x11_properties.hpp"
#include "shell/gtk/xlib.hpp"

namespace corvantis::shell::gtk {
namespace {

GdkWindow* own_window(NativeWindow& native) {
    return gtk_widget_get_window(GTK_WIDGET(native.window));
}

// Without a compositing manager a see-through window shows black where it is see-through,
// so the unmanaged window is cut to what its page draws. Managed (edit mode) it stays whole,
// since the window's shape also bounds where it takes the pointer. The cut is the X server's
// alone: GTK, told of it, draws the accelerated view's frame into a shaped window at the wrong
// height, and most of the card would stay black.
void apply_shape(NativeWindow& native) {
    GtkWidget* widget = GTK_WIDGET(native.window);
    GdkWindow* own = own_window(native);
    if (!own) {
        return;
    }
    Display* display = GDK_WINDOW_XDISPLAY(own);
    const Window window = GDK_WINDOW_XID(own);
    const bool cut = native.unmanaged && !native.content_region.empty() &&
                     !gdk_screen_is_composited(gtk_widget_get_screen(widget));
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

// Whether no manager holds the window any more: back on the root, without a managed state.
bool released(NativeWindow& native) {
    GdkWindow* own = own_window(native);
    Display* display = GDK_WINDOW_XDISPLAY(own);
    const Window window = GDK_WINDOW_XID(own);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) {
        return true;
    }
    if (children) {
        XFree(children);
    }
    if (parent != root) {
        return false;
    }
    GdkDisplay* gdk_display = gdk_window_get_display(own);
    const auto state =
        property_items(gdk_display, window, "WM_STATE",
                       gdk_x11_get_xatom_by_name_for_display(gdk_display, "WM_STATE"));
    return state.empty() || state[0] == 0;  // none, or WithdrawnState
}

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

// Shown managed, the window takes the focus: the window that had it is noted, to have it back.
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
    return active == 0 || active == before || active == GDK_WINDOW_XID(own) ? before : 0;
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
    const guint32 now = gdk_x11_get_server_time(own_window(native));
    ask_manager(native, to, "_NET_ACTIVE_WINDOW", {from_pager, now, 0, 0, 0});
    if (native.focus_before_fullscreen) {
        constexpr long add = 1;
        const long fullscreen = static_cast<long>(
            gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE_FULLSCREEN"));
        ask_manager(native, to, "_NET_WM_STATE", {add, fullscreen, 0, from_pager, 0});
    }
}

// Before the managed window is unmapped: its place from then on is where the player dragged
// it, or else the one it had before. A manager may have put it elsewhere and not let it go
// back (sway centres it, weston moves it up).
void keep_place(NativeWindow& native) {
    refresh_geometry(native);
    if (!native.dragged_by_player) {
        native.placed_outer = native.place_before_managed;
    }
}

// Managed, the window is made a dialog of the focused fullscreen game, so that a manager
// which would keep the game above it still puts it over the game; unmanaged, it is no one's.
// A dialog in type too: marco keeps a fullscreen window on top while a window it owns has the
// focus, and lifts that one along only when it is a dialog. Unmanaged it is a utility window,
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

constexpr int release_polls = 50;  // of 20 ms: a manager that never lets go holds it 1 s

gboolean wait_released(gpointer data) {
    auto& native = *static_cast<NativeWindow*>(data);
    if (!released(native) && ++native.release_polls_done < release_polls) {
        return G_SOURCE_CONTINUE;
    }
    native.releasing = false;
    if (native.show_after_release) {
        native.show_after_release = false;
        // The manager may have put back the size it knew while letting go.
        int width = 0, height = 0;
        gtk_window_get_size(native.window, &width, &height);
        gdk_window_resize(own_window(native), width, height);
        show_window(native);
    }
    return G_SOURCE_REMOVE;
}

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
    g_signal_connect_after(widget, "map-event", G_CALLBACK(mapped_or_moved), &native);
    g_signal_connect_after(widget, "configure-event", G_CALLBACK(mapped_or_moved), &native);
    g_signal_connect(gtk_widget_get_screen(widget), "composited-changed",
                     G_CALLBACK(composited_changed), &native);
}

void show_window(NativeWindow& native) {
    GtkWidget* widget = GTK_WIDGET(native.window);
    if (native.releasing) {
        native.show_after_release = true;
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
    if (native.stacked_by_program && !native.unmanaged && !gtk_widget_get_visible(widget)) {
        native.place_before_managed = native.placed_outer;
        native.dragged_by_player = false;
        watch_place(native);
        set_owner(native, focused_fullscreen(own_window(native)));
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
}

void hide_window(NativeWindow& native) {
    native.show_after_release = false;
    stop_watching_place(native);
    Window focus_to = 0;
    if (native.stacked_by_program && !native.unmanaged &&
        gtk_widget_get_visible(GTK_WIDGET(native.window))) {
        keep_place(native);
        focus_to = focus_to_give_back(native);
    }
    gtk_widget_hide(GTK_WIDGET(native.window));
    give_focus_back(native, focus_to);
}

void moved_by_player(NativeWindow& native) {
    stop_watching_place(native);
    native.dragged_by_player = true;
}

void set_window_focusable(NativeWindow& native, bool focusable) {
    gtk_window_set_accept_focus(native.window, focusable);
    gtk_window_set_focus_on_map(native.window, focusable);
    if (!native.stacked_by_program || native.unmanaged == !focusable) {
        return;
    }
    GtkWidget* widget = GTK_WIDGET(native.window);
    const bool shown = gtk_widget_get_visible(widget) || native.show_after_release;
    if (gtk_widget_get_visible(widget)) {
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

void set_content_region(NativeWindow& native, std::vector<LogicalRect> parts) {
    native.content_region = std::move(parts);
    if (native.stacked_by_program) {
        apply_shape(native);
    }
}

}  // namespace corvantis::shell::gtk
