#pragma once

// The operations that change the overlay on request: visibility, edit mode, the augment
// comparison and the reset of its position. All run on the main thread, except
// apply_overlay_visibility, which the live-data poller also calls from a worker.

#include <string_view>

#include "core/companion_state.hpp"
#include "shell/shell.hpp"
#include "support/result.hpp"

namespace corvantis::core {

inline constexpr std::string_view sentence_visibility_failed =
    "Could not change overlay visibility";
inline constexpr std::string_view sentence_interaction_failed =
    "Could not change overlay interaction";
inline constexpr std::string_view sentence_resize_failed = "Could not resize overlay";
inline constexpr std::string_view sentence_select_aram_mayhem =
    "Select ARAM Mayhem to compare augments";
inline constexpr std::string_view sentence_comparison_failed = "Could not open augment comparison";
inline constexpr std::string_view sentence_focus_failed = "Could not focus augment comparison";
inline constexpr std::string_view sentence_display_unavailable = "Display is unavailable";
inline constexpr std::string_view sentence_move_failed = "Could not move overlay";

// Shows or hides the overlay with the Companion lock held by the caller; sends no event.
Status apply_overlay_visibility(shell::Shell& shell, CompanionState& state, bool visible);

// Body of set_overlay_visible, of the toggle shortcut and of the tray's overlay item.
Status set_overlay_visibility(shell::Shell& shell, Companion& companion, bool visible);

// Body of toggle_edit and of the edit shortcut.
Status toggle_overlay_edit(shell::Shell& shell, Companion& companion);

// Whether the augment comparison may open: only for ARAM Mayhem (queue 2400), taken from the
// preferences, the running match or champion select depending on what the pages follow.
bool augment_comparison_allowed(const CompanionState& state);

// Body of open_augments and of the augments shortcut.
Status open_augment_comparison(shell::Shell& shell, Companion& companion);

// Body of reset_overlay: back to (32, 100) of the main window's monitor.
Status reset_overlay(shell::Shell& shell, Companion& companion);

}  // namespace corvantis::core
