#pragma once

// Global shortcuts as passive key grabs on the X11 root window. Internal to the GTK shell;
// main thread only.

#include <functional>
#include <map>
#include <memory>

#include "shell/shortcut.hpp"
#include "support/result.hpp"

namespace corvantis::shell::gtk {

class X11Shortcuts {
public:
    using Deliver = std::function<void(const Shortcut&, ShortcutState)>;

    // None where GDK's display is not an X11 one: nothing can be grabbed.
    static std::unique_ptr<X11Shortcuts> create(Deliver deliver);
    ~X11Shortcuts();
    X11Shortcuts(const X11Shortcuts&) = delete;
    X11Shortcuts& operator=(const X11Shortcuts&) = delete;

    // Fails when the key is unknown to the keyboard or another client holds the combination.
    Status grab(const Shortcut& shortcut);
    Status ungrab(const Shortcut& shortcut);
    bool holds(const Shortcut& shortcut) const;

private:
    struct Impl;
    explicit X11Shortcuts(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvantis::shell::gtk
