#include "core/preferences_file.hpp"

#include <filesystem>
#include <optional>
#include <string>

#include "core/overlay_window.hpp"
#include "core/preference_rules.hpp"
#include "core/preferences_json.hpp"
#include "support/files.hpp"

namespace corvantis::core {

namespace {

// The file's content as load takes it, or none when load would refuse it.
std::optional<Stored> accepted_content(const shell::Shell& shell, std::string_view bytes) {
    auto stored = read_stored(bytes);
    if (!stored || !validate_preferences(shell, stored->preferences)) {
        return std::nullopt;
    }
    return std::move(*stored);
}

// The user's own settings in a refused file would be lost to the next write over it. One that
// cannot be read within the limit (far too large, unreadable) is kept as it is, by a link.
Status keep_refused_file(const shell::Shell& shell, const std::filesystem::path& folder) {
    const auto file = folder / preferences_file_name;
    auto bytes = support::read_file_limited(file, preferences_size_limit);
    if (!bytes) {
        // A FIFO, a folder or the like holds no settings: the write replaces it or reports it.
        const auto kind = bytes.error().kind;
        if (kind == support::FileErrorKind::missing ||
            kind == support::FileErrorKind::not_regular) {
            return {};
        }
        if (!support::link_file_over(file, folder / refused_preferences_name,
                                     refused_preferences_temp_name)) {
            return fail("Could not save settings");
        }
        return {};
    }
    if (accepted_content(shell, *bytes)) {
        return {};
    }
    if (!support::write_file_atomic(folder / refused_preferences_name, *bytes,
                                    refused_preferences_temp_name)) {
        return fail("Could not save settings");
    }
    return {};
}

}  // namespace

Result<LoadedPreferences> load_preferences(const shell::Shell& shell) {
    auto folder = shell.roaming_data_folder();
    if (!folder) {
        return std::unexpected(folder.error());
    }
    LoadedPreferences defaults_with_error{Preferences{}, std::nullopt, true};
    auto bytes =
        support::read_file_limited(*folder / preferences_file_name, preferences_size_limit);
    if (!bytes) {
        if (bytes.error().kind == support::FileErrorKind::missing) {
            return LoadedPreferences{};
        }
        return defaults_with_error;
    }
    auto stored = accepted_content(shell, *bytes);
    if (!stored) {
        return defaults_with_error;
    }
    return LoadedPreferences{std::move(stored->preferences), stored->position, false};
}

Status store_preferences(const shell::Shell& shell, const Preferences& preferences) {
    auto folder = shell.roaming_data_folder();
    if (!folder) {
        return fail("Settings directory is unavailable");
    }
    if (!support::make_directories(*folder)) {
        return fail("Could not create settings directory");
    }
    auto overlay = overlay_window(shell);
    if (!overlay) {
        return std::unexpected(overlay.error());
    }
    Stored stored{clone_preferences(preferences), std::nullopt};
    if (auto outer = shell.outer_position(*overlay)) {
        stored.position = SavedPosition{outer->x, outer->y};
    }
    auto text = write_stored(stored);
    if (!text) {
        return fail("Invalid settings");
    }
    if (auto kept = keep_refused_file(shell, *folder); !kept) {
        return kept;
    }
    auto written =
        support::write_file_atomic(*folder / preferences_file_name, *text, preferences_temp_name);
    if (!written) {
        if (written.error().kind == support::FileErrorKind::not_replaced) {
            return fail("Could not replace settings");
        }
        return fail("Could not save settings");
    }
    return {};
}

}  // namespace corvantis::core
