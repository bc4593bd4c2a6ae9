#include "shell/gtk/pointer_query.hpp"

#include <X11/Xlib.h>

namespace corvantis::shell::gtk {

PointerQuery::PointerQuery() : display_(XOpenDisplay(nullptr)) {}

PointerQuery::~PointerQuery() {
    if (display_)
        XCloseDisplay(static_cast<Display*>(display_));
}

Result<CursorPosition> PointerQuery::position() const {
    std::lock_guard lock(mutex_);
    auto* display = static_cast<Display*>(display_);
    if (!display)
        return fail("No display for the pointer position");
    Window root = DefaultRootWindow(display);
    Window root_back = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned int buttons = 0;
    if (!XQueryPointer(display, root, &root_back, &child, &root_x, &root_y, &x, &y, &buttons)) {
        return fail("The pointer is on another screen");
    }
    return CursorPosition{static_cast<double>(root_x), static_cast<double>(root_y)};
}

}  // namespace corvantis::shell::gtk
