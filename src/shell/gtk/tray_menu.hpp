#pragma once

// The tray icon's menu: exported on the session bus for the tray host to draw, and as a menu
// of our own for hosts that ask the program to open it. Main thread only.

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "shell/shell.hpp"

namespace corvantis::shell::gtk {

class TrayMenu {
public:
    static constexpr const char* object_path = "/MenuBar";

    TrayMenu(const std::vector<TrayMenuItem>& items,
             std::function<void(std::string_view id)> chosen);
    ~TrayMenu();
    TrayMenu(const TrayMenu&) = delete;
    TrayMenu& operator=(const TrayMenu&) = delete;

    // Opens the program's own copy at (x, y) on the desktop.
    void pop_up(int x, int y);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvantis::shell::gtk
