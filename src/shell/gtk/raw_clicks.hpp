#pragma once

// Left clicks that no window of the program received, found with XInput 2.1's raw button
// events, which the X server sends to the root window's selectors whatever grab is active.
// Internal to the GTK shell; main thread only.

#include <functional>
#include <memory>
#include <optional>

#include "shell/shell.hpp"

namespace corvantis::shell::gtk {

class RawClicks {
public:
    using Locate = std::function<std::optional<CursorPosition>()>;
    using Deliver = std::function<void(CursorPosition)>;

    // None where the display is not an X11 one or its XInput is older than 2.1: raw events
    // would then stop at another client's grab, as the press itself does.
    static std::unique_ptr<RawClicks> create(Locate locate, Deliver deliver);
    ~RawClicks();
    RawClicks(const RawClicks&) = delete;
    RawClicks& operator=(const RawClicks&) = delete;

private:
    struct Impl;
    explicit RawClicks(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvantis::shell::gtk
