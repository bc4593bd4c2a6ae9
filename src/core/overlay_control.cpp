#include "core/overlay_control.hpp"

#include <string>

#include "core/overlay_window.hpp"

namespace corvantis::core {

Status apply_overlay_visibility(shell::Shell& shell, CompanionState& state, bool visible) {
    auto label = overlay_window(shell);
    if (!label) {
        return std::unexpected(label.error());
    }
    auto changed = visible ? shell.show(*label) : shell.hide(*label);
    if (!changed) {
        return fail(std::string(sentence_visibility_failed));
    }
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
    emit_state(shell, state);
    return {};
}

// Not built yet: edit mode, the augment comparison and the reset come with overlay control.
Status toggle_overlay_edit(shell::Shell&, Companion&) {
    return fail("toggle_edit is not available yet");
}

Status open_augment_comparison(shell::Shell&, Companion&) {
    return fail("open_augments is not available yet");
}

Status reset_overlay(shell::Shell&, Companion&) {
    return fail("reset_overlay is not available yet");
}

}  // namespace corvantis::core
