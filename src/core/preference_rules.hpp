#pragma once

// The rules a Preferences record must meet before it becomes current, and the parsing of the
// three shortcut texts into the shell's shortcut values.

#include <array>
#include <string_view>

#include "core/preferences.hpp"
#include "shell/shell.hpp"
#include "support/result.hpp"

namespace corvantis::core {

inline constexpr std::string_view sentence_shortcut_rules =
    "Use Ctrl or Alt with a letter, number, or function key";
inline constexpr std::string_view sentence_invalid_shortcut = "Invalid keyboard shortcut";
inline constexpr std::string_view sentence_duplicate_shortcut =
    "Choose a different shortcut for each action";
inline constexpr std::string_view sentence_invalid_close = "Invalid close behavior";
inline constexpr std::string_view sentence_invalid_preferences = "Invalid companion preferences";

// toggle, edit, augments.
using ShortcutList = std::array<shell::Shortcut, 3>;

// Whether `text` meets the text rules (before the facility sees it).
bool shortcut_text_allowed(std::string_view text);

Result<ShortcutList> parse_hotkeys(const shell::Shell& shell, const Hotkeys& hotkeys);

Status validate_preferences(const shell::Shell& shell, const Preferences& preferences);

}  // namespace corvantis::core
