#pragma once

// The tray icon as a StatusNotifierItem on the session bus, its menu exported with
// libdbusmenu. Internal to the GTK shell; main thread only.
//
// The icon is shown by registering with the desktop's StatusNotifierWatcher, which only counts
// while a host (the panel that draws the icons) is there. Without one, showing fails and the
// wish is kept: a watcher or host that appears later gets the icon. A host that goes away while
// the icon is shown calls the spec's on_lost; it has gone when the watcher says so, or when the
// host's own bus name leaves and the watcher keeps silent (shell/tray_hosts.hpp says why).

#include <memory>

#include "shell/shell.hpp"

namespace corvantis::shell::gtk {

class StatusNotifierItem {
public:
    // Never fails for a missing bus or host: the icon then exists but cannot be shown.
    explicit StatusNotifierItem(TraySpec spec);
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    Status set_visible(bool visible);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvantis::shell::gtk
