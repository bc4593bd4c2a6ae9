#pragma once

// The registrations of the three global shortcuts held with the shell's facility.

#include <optional>
#include <string_view>

#include "core/companion_state.hpp"
#include "core/preference_rules.hpp"
#include "shell/shell.hpp"

namespace corvantis::core {

enum class ShortcutAction { toggle, edit, augments };

// Which action a shortcut event asks for: none for a release, while recording a new shortcut,
// for a shortcut that is not one of the current three, or with a broken lock.
std::optional<ShortcutAction> shortcut_action(const shell::Shell& shell, Companion& companion,
                                              const shell::Shortcut& shortcut,
                                              shell::ShortcutState state);

// Shows the overlay when it is hidden and hides it when it is shown: the toggle shortcut and
// the tray's overlay item. The lock is taken twice, to read and then to change.
Status toggle_overlay_visibility(shell::Shell& shell, Companion& companion);

// The one handler of every shortcut event.
void handle_shortcut(shell::Shell& shell, const shell::Shortcut& shortcut,
                     shell::ShortcutState state);

// The setup step's first registration of the stored shortcuts: registers each in order,
// carries on after a failure, and stores in `shortcutError` whether any failed.
void register_stored_shortcuts(shell::Shell& shell, Companion& companion);

inline constexpr std::string_view sentence_shortcut_in_use =
    "That shortcut is already in use. Your previous shortcuts are unchanged.";

// Moves the registrations from `old` to `replacement`, all or nothing: on a failed
// registration the ones this call made are undone and the old ones stay.
Status reregister_shortcuts(shell::Shell& shell, const Hotkeys& old, const Hotkeys& replacement);

// True when some shortcut of the list is not registered by this program.
bool any_shortcut_unregistered(const shell::Shell& shell, const ShortcutList& list);

}  // namespace corvantis::core
