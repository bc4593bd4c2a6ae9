#pragma once

// What closing the main window leads to: hiding it to the tray, asking the page, or quitting.

#include <string_view>

#include "shell/shell.hpp"
#include "support/result.hpp"

namespace corvantis::core {

inline constexpr std::string_view sentence_invalid_close_action = "Invalid close action";
inline constexpr std::string_view sentence_settings_unavailable = "Settings unavailable";
inline constexpr std::string_view sentence_no_tray = "System tray unavailable";
inline constexpr std::string_view sentence_tray_not_shown = "Could not show tray icon";
inline constexpr std::string_view sentence_no_window = "Window unavailable";
inline constexpr std::string_view sentence_not_minimized = "Could not minimize to tray";

// Shows the tray icon and hides the main window. Fails before hiding anything where the icon
// cannot be shown, so the window is never hidden beyond reach.
Status minimize_to_tray(shell::Shell& shell);

// The "tray" close: minimize_to_tray, or where no tray icon can be shown what minimizing does
// there, minimizing the main window, which keeps it within reach.
Status close_to_tray(shell::Shell& shell);

// Asks the main window's page to show its close dialog.
Status emit_confirm_close(shell::Shell& shell);

// The close dialog's answer: "tray" or "quit", optionally remembered as the close behaviour.
// Takes its own inputs from the invocation and sends the one reply.
void close_companion(shell::Shell& shell, shell::Invocation& invocation);

}  // namespace corvantis::core
