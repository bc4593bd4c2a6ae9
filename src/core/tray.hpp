#pragma once

// The tray icon with its menu.

#include <string_view>

#include "core/companion_state.hpp"
#include "shell/shell.hpp"
#include "support/result.hpp"

namespace corvantis::core {

inline constexpr std::string_view tray_id = "companion";

// Whether the icon should be visible: minimize-to-tray on, or closing goes to the tray.
bool tray_wanted(const Preferences& preferences);

// Creates the icon and applies tray_wanted once; a broken Companion lock leaves it hidden, and
// so does a desktop that cannot show it (which is no failure).
Status build_tray(shell::Shell& shell);

void handle_tray_click(shell::Shell& shell, shell::TrayClick click);
void handle_tray_menu(shell::Shell& shell, std::string_view item_id);
// The icon's host went away: a main window hidden to the tray comes back.
void handle_tray_lost(shell::Shell& shell);

}  // namespace corvantis::core
