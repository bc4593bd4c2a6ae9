/*
 * Applies a partial change to the preferences while holding the companion's lock. The new values
 * are validated, then the overlay is resized, the shortcuts are moved and the file is stored; when
 * a later step fails, the earlier ones are reversed and the state keeps its old values. Only after
 * the file is stored do the state in memory, the tray and the emitted state follow.
 */
#include "core/set_preferences.hpp"

#include <string>

#include "core/overlay_control.hpp"
#include "core/overlay_window.hpp"
#include "core/preference_rules.hpp"
#include "core/preferences_file.hpp"
#include "core/shortcuts.hpp"
#include "core/tray.hpp"

namespace corvantis::core {

namespace {

// The test is on presence and not on the value, so a given false or 0 still overwrites the field.
template <class T>
void take(T& field, const std::optional<T>& given) {
    if (given) {
        field = *given;
    }
}

}  // namespace

Preferences apply_patch(const Preferences& current, const Patch& patch) {
    auto next = clone_preferences(current);
    take(next.opacity, patch.opacity);
    take(next.scale, patch.scale);
    take(next.showStats, patch.showStats);
    take(next.showBuild, patch.showBuild);
    take(next.showLogo, patch.showLogo);
    take(next.autoShow, patch.autoShow);
    take(next.autoRunes, patch.autoRunes);
    take(next.autoSpells, patch.autoSpells);
    take(next.followChampion, patch.followChampion);
    take(next.hotkeys, patch.hotkeys);
    take(next.minimizeToTray, patch.minimizeToTray);
    take(next.closeBehavior, patch.closeBehavior);
    take(next.championId, patch.championId);
    take(next.queueId, patch.queueId);
    take(next.position, patch.position);
    return next;
}

Status set_preferences(shell::Shell& shell, Companion& companion, const Patch& patch,
                       std::optional<bool> pin_reference) {
    auto guard = companion.lock();
    if (!guard) {
        return fail(std::string(sentence_state_unavailable));
    }
    auto& state = **guard;
    // A reference into the state, not a copy: it shows the old values only until next is moved
    // into state.preferences. The comparisons and both undo paths rely on it and must stay above
    // that move.
    const auto& current = state.preferences;
    auto next = apply_patch(current, patch);
    if (auto valid = validate_preferences(shell, next); !valid) {
        return valid;
    }
    auto overlay = overlay_window(shell);
    if (!overlay) {
        return std::unexpected(overlay.error());
    }
    if (!shell.set_size(*overlay, overlay_size(next.scale, state.editing))) {
        return fail(std::string(sentence_resize_failed));
    }
    // Undoes the resize with the old scale and the same editing mode. Its own result is dropped,
    // since the caller is told about the step that failed first.
    const auto size_back = [&] {
        (void)shell.set_size(*overlay, overlay_size(current.scale, state.editing));
    };

    const bool texts_changed = next.hotkeys != current.hotkeys;
    // Also entered with unchanged texts while shortcutError is set. Both lists are then the same,
    // so the call only adds missing registrations and releases none.
    if (texts_changed || state.shortcutError) {
        auto moved = reregister_shortcuts(shell, current.hotkeys, next.hotkeys);
        // With unchanged texts this only retries combinations another program held at start;
        // that they are still held must not keep every other setting from being stored.
        // shortcutError, recomputed below, keeps telling the truth.
        if (!moved && texts_changed) {
            size_back();
            return moved;
        }
    }

    if (auto stored = store_preferences(shell, next); !stored) {
        // The swapped arguments move the registrations back: the old shortcuts are taken again and
        // those only in the new set are released.
        if (texts_changed) {
            (void)reregister_shortcuts(shell, next.hotkeys, current.hotkeys);
        }
        size_back();
        return stored;
    }

    if (next.championId != current.championId || next.queueId != current.queueId) {
        state.augmentChoices.clear();
    }
    state.preferences = std::move(next);
    if (pin_reference) {
        state.referencePinned = *pin_reference;
    }
    // Asks how the registrations stand now, which also covers a retry that failed above. If the
    // texts do not parse, the flag keeps its earlier value.
    if (auto list = parse_hotkeys(shell, state.preferences.hotkeys)) {
        state.shortcutError = any_shortcut_unregistered(shell, *list);
    }
    if (shell.has_tray(tray_id)) {
        (void)shell.set_tray_visible(tray_id, tray_wanted(state.preferences));
    }
    // The flag came from loading the file at start; a successful store clears it.
    state.settingsError = false;
    emit_state(shell, state);
    return {};
}

}  // namespace corvantis::core
