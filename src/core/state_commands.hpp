#pragma once

// The command bodies that only read or set CompanionState members.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/companion_state.hpp"
#include "shell/shell.hpp"
#include "support/result.hpp"

namespace corvantis::core {

inline constexpr std::string_view sentence_preview_in_match =
    "Preview is unavailable during a match";
inline constexpr std::string_view sentence_bad_augments = "Choose up to three distinct augments";

// The current snapshot without raising the revision.
Result<std::string> get_state(Companion& companion);

Status set_preview(shell::Shell& shell, Companion& companion, bool enabled);

// At most three distinct ids of the form "mayhem-" and 1 to 25 digits.
bool augment_choices_valid(std::span<const std::string> ids);
Status set_augment_choices(shell::Shell& shell, Companion& companion, std::vector<std::string> ids);

// Shortcuts are ignored for 30 s from now (enabled) or again acted on (not enabled).
Status set_recording_shortcut(Companion& companion, bool enabled);

}  // namespace corvantis::core
