#pragma once

// The pointer's desktop position for any thread: a display connection of its own, used under
// a lock, so a worker never touches GTK's connection. The hit test asks about thirty times a
// second, so the query is one bare request and its reply (XCB, no Xlib event handling).

#include <cstdint>
#include <memory>
#include <mutex>

#include "shell/shell.hpp"

struct xcb_connection_t;

namespace corvantis::shell::gtk {

class PointerQuery {
public:
    // Connects to GTK's display; queries fail when that is impossible.
    PointerQuery();

    Result<CursorPosition> position() const;

private:
    struct Disconnect {
        void operator()(xcb_connection_t* connection) const;
    };

    mutable std::mutex mutex_;
    std::unique_ptr<xcb_connection_t, Disconnect> connection_;
    std::uint32_t root_ = 0;
};

}  // namespace corvantis::shell::gtk
