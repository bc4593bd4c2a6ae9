#pragma once

// "preferences.json" in the roaming data folder: loaded once at start, saved by the callers
// that hold the Companion lock.

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/preferences.hpp"
#include "shell/shell.hpp"
#include "support/result.hpp"

namespace corvantis::core {

inline constexpr std::string_view preferences_file_name = "preferences.json";
// The program writes some 400 bytes; a hand-edited file has room to spare. Anything larger is
// no settings file, and reading it whole would hold up the start and every save.
inline constexpr std::size_t preferences_size_limit = 1024 * 1024;
inline constexpr std::string_view preferences_temp_name = "preferences.tmp";
// Where a file that would be refused at load is kept, unchanged, before it is written over.
inline constexpr std::string_view refused_preferences_name = "preferences.refused.json";
inline constexpr std::string_view refused_preferences_temp_name = "preferences.refused.tmp";

struct LoadedPreferences {
    Preferences preferences;
    std::optional<SavedPosition> position;
    bool settings_error = false;
};

// Fails only when the roaming data folder cannot be determined; every problem with the file
// gives the defaults with settings_error set (a missing file gives them without). Never writes.
Result<LoadedPreferences> load_preferences(const shell::Shell& shell);

// Saves the preferences with the overlay's current outer position; answers a user-facing
// sentence on failure and leaves the old file as it was. A file there that load would refuse
// (a hand edit, a newer version's, one over preferences_size_limit or unreadable) is first kept
// as it is under refused_preferences_name; when that cannot be done nothing is written.
Status store_preferences(const shell::Shell& shell, const Preferences& preferences);

}  // namespace corvantis::core
