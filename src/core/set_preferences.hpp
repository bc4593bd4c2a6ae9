#pragma once

// The one way the pages change the preferences: a partial change, checked, brought into the
// overlay's size and the shortcut registrations, stored, and only then made current.

#include <optional>

#include "core/companion_state.hpp"
#include "core/preferences.hpp"
#include "shell/shell.hpp"
#include "support/result.hpp"

namespace corvantis::core {

// The current preferences with every field the patch gives replaced (hotkeys as a whole).
Preferences apply_patch(const Preferences& current, const Patch& patch);

Status set_preferences(shell::Shell& shell, Companion& companion, const Patch& patch,
                       std::optional<bool> pin_reference);

}  // namespace corvantis::core
