#pragma once

// The pointer's desktop position for any thread: a display connection of its own, used under
// a lock, so a worker never touches GTK's connection.

#include <mutex>

#include "shell/shell.hpp"

namespace corvantis::shell::gtk {

class PointerQuery {
public:
    // Opens the default display; queries fail when that is impossible.
    PointerQuery();
    PointerQuery(const PointerQuery&) = delete;
    PointerQuery& operator=(const PointerQuery&) = delete;
    ~PointerQuery();

    Result<CursorPosition> position() const;

private:
    mutable std::mutex mutex_;
    void* display_ = nullptr;  // Display*, kept opaque so Xlib stays in one file
};

}  // namespace corvantis::shell::gtk
