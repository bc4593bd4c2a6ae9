/*
 * Connects once, in the constructor, and keeps the root window of the display's default screen;
 * each position call then makes one blocking round trip against that root. A root_ of 0 marks a
 * setup that failed, and position answers it with an error.
 */
#include "shell/gtk/pointer_query.hpp"

#include <gdk/gdk.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace corvantis::shell::gtk {

void PointerQuery::Disconnect::operator()(xcb_connection_t* connection) const {
    xcb_disconnect(connection);
}

PointerQuery::PointerQuery() {
    // GTK's own X server: the one whose root coordinates the windows' positions are in.
    GdkDisplay* display = gdk_display_get_default();
    int screen_number = 0;
    connection_.reset(
        xcb_connect(display ? gdk_display_get_name(display) : nullptr, &screen_number));
    if (xcb_connection_has_error(connection_.get())) {
        return;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_.get()));
    // The screen number is an index, but the roots can only be stepped through: for screen 1 the
    // loop advances once. An index past the end leaves root_ at 0.
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem > 0) {
        root_ = screens.data->root;
    }
}

Result<CursorPosition> PointerQuery::position() const {
    std::lock_guard lock(mutex_);
    xcb_connection_t* connection = connection_.get();
    if (root_ == 0 || xcb_connection_has_error(connection))
        return fail("No display for the pointer position");
    // The reply is malloc memory, hence std::free.
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root_), nullptr),
        &std::free);
    if (!reply)
        return fail("No display for the pointer position");
    if (!reply->same_screen)
        return fail("The pointer is on another screen");
    return CursorPosition{static_cast<double>(reply->root_x), static_cast<double>(reply->root_y)};
}

}  // namespace corvantis::shell::gtk
