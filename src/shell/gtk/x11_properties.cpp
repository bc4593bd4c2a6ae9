/*
 * Answers questions about the focus and about fullscreen windows by reading X11 properties through
 * one helper that traps errors. The coverage check first asks for the focused fullscreen window,
 * which takes the active window from the root and then tests that window's state list. A window
 * that vanishes on the way yields an empty list, zero or false.
 */
#include "shell/gtk/x11_properties.hpp"

#include <algorithm>

namespace corvantis::shell::gtk {

std::vector<unsigned long> property_items(GdkDisplay* gdk_display, Window window, const char* name,
                                          Atom type) {
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
    const Atom property = gdk_x11_get_xatom_by_name_for_display(gdk_display, name);
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    gdk_x11_display_error_trap_push(gdk_display);
    // The length counts 32-bit units, so at most the first 64 items are read. A property of
    // another type comes back with no items.
    const int result = XGetWindowProperty(display, window, property, 0, 64, False, type, &actual,
                                          &format, &items, &left, &data);
    // The call waits for the server's answer, so an error for a window already gone arrives while
    // the trap is still set.
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
    std::vector<unsigned long> found;
    if (result == Success && data && format == 32) {
        // Xlib hands over format-32 items as longs, 8 bytes each where a long is 64 bits, so they
        // can't be read as 32-bit integers.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        found.assign(values, values + items);
    }
    if (data) {
        XFree(data);
    }
    return found;
}

Window active_window(GdkWindow* own) {
    const Window root = GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_window_get_screen(own)));
    const auto active =
        property_items(gdk_window_get_display(own), root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return active.empty() ? 0 : active[0];
}

bool is_fullscreen(GdkDisplay* gdk_display, Window window) {
    const unsigned long fullscreen =
        gdk_x11_get_xatom_by_name_for_display(gdk_display, "_NET_WM_STATE_FULLSCREEN");
    const auto states = property_items(gdk_display, window, "_NET_WM_STATE", XA_ATOM);
    return std::ranges::find(states, fullscreen) != states.end();
}

Window focused_fullscreen(GdkWindow* own) {
    const Window active = active_window(own);
    if (active == 0 || active == GDK_WINDOW_XID(own)) {
        return 0;
    }
    return is_fullscreen(gdk_window_get_display(own), active) ? active : 0;
}

bool covered_by_fullscreen(GdkWindow* own) {
    const Window game = focused_fullscreen(own);
    if (!game) {
        return false;
    }
    GdkDisplay* gdk_display = gdk_window_get_display(own);
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
    Window root = 0, child = 0;
    int x = 0, y = 0, left = 0, top = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    gdk_x11_display_error_trap_push(gdk_display);
    // XGetGeometry places a window relative to its parent, which may be the manager's frame, so
    // the window's origin is translated to the root. The order matters: the first call fills in
    // the root that the second one uses.
    const bool found =
        XGetGeometry(display, game, &root, &x, &y, &width, &height, &border, &depth) &&
        XTranslateCoordinates(display, game, root, 0, 0, &left, &top, &child);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
    if (!found) {
        return false;
    }
    GdkRectangle frame{};
    gdk_window_get_frame_extents(own, &frame);
    const int scale = gdk_window_get_scale_factor(own);
    const long right = static_cast<long>(left) + width, bottom = static_cast<long>(top) + height;
    // GDK measures in scaled units and X11 in device pixels. At scale 2, a frame at x 100 and 400
    // wide spans 200 to 1000, inside a game spanning 0 to 1920. Touching edges count as covered.
    return frame.x * scale >= left && frame.y * scale >= top &&
           static_cast<long>(frame.x + frame.width) * scale <= right &&
           static_cast<long>(frame.y + frame.height) * scale <= bottom;
}

}  // namespace corvantis::shell::gtk
