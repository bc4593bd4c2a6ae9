/*
 * Carries out requested changes to the overlay window and keeps CompanionState in step with them.
 * Setting the visibility, toggling edit mode and opening the comparison lock the Companion first
 * and hold it through the shell calls until the snapshot is sent. They share
 * apply_overlay_visibility, which relies on that lock and must not take it again. reset_overlay
 * works the other way round: it moves the window first and locks only to save and send.
 */
#include "core/overlay_control.hpp"

#include <cmath>
#include <string>

#include "core/overlay_window.hpp"
#include "core/preferences_file.hpp"

namespace corvantis::core {

namespace {

constexpr std::uint32_t augment_queue = 2400;
constexpr std::string_view augment_game_mode = "KIWI";
constexpr std::int32_t reset_offset_x = 32;
constexpr std::int32_t reset_offset_y = 100;

// A step that fails after `editing` or `visible` already changed still sends the snapshot, so
// the pages never keep showing the state from before; the answer stays the failure.
Status fail_after_change(shell::Shell& shell, CompanionState& state, std::string_view sentence) {
    emit_state(shell, state);
    return fail(std::string(sentence));
}

Status fail_after_change(shell::Shell& shell, CompanionState& state, const Status& failure) {
    emit_state(shell, state);
    return failure;
}

}  // namespace

// The queue from the preferences decides unless the pages follow the player, which takes
// followChampion, no pinned reference and no preview. Example: preferences at 2400, a live match
// in another mode, phase "InProgress" and client queue 420 give false, because 420 replaces 2400.
// When following with neither a live match nor a champion select with a selection, the
// preferences' queue still stands.
bool augment_comparison_allowed(const CompanionState& state) {
    const auto& preferences = state.preferences;
    std::uint32_t queue = preferences.queueId;
    if (preferences.followChampion && !state.referencePinned && !state.preview) {
        if (state.live) {
            if (state.live->gameMode == augment_game_mode) {
                return true;
            }
            // Outside this phase the client's queue may not belong to the live match, so the
            // answer is no, without falling back to the preferences.
            if (state.client.phase != "InProgress") {
                return false;
            }
            queue = state.client.queueId;
        } else if (state.client.phase == "ChampSelect" && state.client.selection) {
            queue = state.client.queueId;
        }
    }
    return queue == augment_queue;
}

Status apply_overlay_visibility(shell::Shell& shell, CompanionState& state, bool visible) {
    auto label = overlay_window(shell);
    if (!label) {
        return std::unexpected(label.error());
    }
    auto changed = visible ? shell.show(*label) : shell.hide(*label);
    if (!changed) {
        return fail(std::string(sentence_visibility_failed));
    }
    // Set only once the shell has accepted the call, so a failure leaves the field as it was.
    state.visible = visible;
    return {};
}

Status set_overlay_visibility(shell::Shell& shell, Companion& companion, bool visible) {
    auto guard = companion.lock();
    if (!guard) {
        return fail(std::string(sentence_state_unavailable));
    }
    auto& state = **guard;
    if (auto applied = apply_overlay_visibility(shell, state, visible); !applied) {
        return applied;
    }
    // Sent even when the overlay already had the visibility asked for.
    emit_state(shell, state);
    return {};
}

Status toggle_overlay_edit(shell::Shell& shell, Companion& companion) {
    auto guard = companion.lock();
    if (!guard) {
        return fail(std::string(sentence_state_unavailable));
    }
    auto& state = **guard;
    const bool was = state.editing;
    auto overlay = overlay_window(shell);
    if (!overlay) {
        return std::unexpected(overlay.error());
    }
    // Entering edit mode makes the window focusable and lets it receive the cursor; leaving it
    // (`was` is true) reverses both. `editing` flips only after both calls succeed.
    if (!shell.set_focusable(*overlay, !was) || !shell.set_ignore_cursor_events(*overlay, was)) {
        return fail(std::string(sentence_interaction_failed));
    }
    state.editing = !was;
    if (!shell.set_size(*overlay, overlay_size(state.preferences.scale, !was))) {
        return fail_after_change(shell, state, sentence_resize_failed);
    }
    // Done in both directions, so toggling a hidden overlay also brings it into view.
    if (auto shown = apply_overlay_visibility(shell, state, true); !shown) {
        return fail_after_change(shell, state, shown);
    }
    if (was) {
        // Saved only on leaving edit mode. A failed save does not fail the toggle; it is noted in
        // the state before the snapshot goes out.
        state.settingsError = !store_preferences(shell, state.preferences);
    }
    emit_state(shell, state);
    return {};
}

// Unlike the toggle, this only ever turns edit mode on, so a repeated call while editing keeps it
// on. The queue check comes before the window calls, so a refusal leaves the overlay untouched.
Status open_augment_comparison(shell::Shell& shell, Companion& companion) {
    auto guard = companion.lock();
    if (!guard) {
        return fail(std::string(sentence_state_unavailable));
    }
    auto& state = **guard;
    if (!augment_comparison_allowed(state)) {
        return fail(std::string(sentence_select_aram_mayhem));
    }
    auto overlay = overlay_window(shell);
    if (!overlay) {
        return std::unexpected(overlay.error());
    }
    if (!shell.set_focusable(*overlay, true) || !shell.set_ignore_cursor_events(*overlay, false)) {
        return fail(std::string(sentence_comparison_failed));
    }
    if (!shell.set_size(*overlay, overlay_size(state.preferences.scale, true))) {
        return fail(std::string(sentence_resize_failed));
    }
    const bool was_editing = state.editing;
    const bool was_visible = state.visible;
    state.editing = true;
    auto finished = apply_overlay_visibility(shell, state, true);
    if (finished && !shell.set_focus(*overlay)) {
        finished = fail(std::string(sentence_focus_failed));
    }
    // No snapshot is needed when neither field moved, as when a visible overlay already in edit
    // mode only fails to take focus. Had it been hidden, `visible` would have gone from false to
    // true and the failure would go out with a snapshot.
    if (!finished && state.editing == was_editing && state.visible == was_visible) {
        return finished;
    }
    if (!finished) {
        return fail_after_change(shell, state, finished);
    }
    emit_state(shell, state);
    return {};
}

Status reset_overlay(shell::Shell& shell, Companion& companion) {
    auto overlay = overlay_window(shell);
    if (!overlay) {
        return std::unexpected(overlay.error());
    }
    std::optional<shell::Monitor> monitor;
    if (shell.has_window(shell::main_window)) {
        // The query can fail or succeed without a monitor; both cases lead to the primary monitor
        // below.
        if (auto current = shell.current_monitor(shell::main_window); current && *current) {
            monitor = **current;
        }
    }
    if (!monitor) {
        auto primary = shell.primary_monitor(*overlay);
        if (!primary || !*primary) {
            return fail(std::string(sentence_display_unavailable));
        }
        monitor = **primary;
    }
    // The offsets are the configured first place's, which is in logical pixels: one home
    // spot at every scale.
    const double scale = monitor->scale_factor > 0 ? monitor->scale_factor : 1.0;
    // On a monitor at (1920, 0) with scale 1.5 the target is (1920 + 48, 0 + 150) = (1968, 150).
    const shell::PhysicalPosition target{
        monitor->position.x + static_cast<std::int32_t>(std::lround(reset_offset_x * scale)),
        monitor->position.y + static_cast<std::int32_t>(std::lround(reset_offset_y * scale))};
    if (!shell.set_position(*overlay, target)) {
        return fail(std::string(sentence_move_failed));
    }
    // Locked only now, since finding the monitor and moving the window need nothing from the
    // state.
    auto guard = companion.lock();
    if (!guard) {
        return fail(std::string(sentence_state_unavailable));
    }
    auto& state = **guard;
    if (auto stored = store_preferences(shell, state.preferences); !stored) {
        return stored;
    }
    emit_state(shell, state);
    return {};
}

}  // namespace corvantis::core
