/*
 * Brings the program up in one pass: shared states, preferences, overlay, shortcuts, tray and last
 * the background tasks. A step that returns an error ends the pass with that error. Shortcut
 * registration returns none, and its failures are only recorded in the companion's state.
 */
#include "core/setup.hpp"

#include <memory>

#include "core/client_poll_task.hpp"
#include "core/companion_state.hpp"
#include "core/live_poll_task.hpp"
#include "core/overlay_hit.hpp"
#include "core/overlay_placement.hpp"
#include "core/overlay_regions.hpp"
#include "core/preferences_file.hpp"
#include "core/shared_states.hpp"
#include "core/shortcuts.hpp"
#include "core/tray.hpp"
#include "league/client_link.hpp"
#include "support/runtime.hpp"

namespace corvantis::core {

Status setup_companion(shell::Shell& shell) {
    return setup_companion_for(shell, shipped_reference_service());
}

Status setup_companion_for(shell::Shell& shell, const ReferenceService& reference_service) {
    shell.register_state(std::make_shared<UpdateGate>());
    auto reference_store = make_reference_store(reference_service);
    if (!reference_store) {
        return std::unexpected(reference_store.error());
    }
    shell.register_state(std::move(*reference_store));
    shell.register_state(std::make_shared<ImportSlot>());
    shell.register_state(std::make_shared<HitRegions>());

    auto loaded = load_preferences(shell);
    if (!loaded) {
        return std::unexpected(loaded.error());
    }
    // Reads the scale from the loaded result, so it has to stay above the move that empties those
    // preferences into the initial state.
    if (auto placed = place_overlay(shell, loaded->preferences.scale, loaded->position); !placed) {
        return placed;
    }

    CompanionState initial;
    initial.preferences = std::move(loaded->preferences);
    initial.settingsError = loaded->settings_error;
    // Registered only after the loaded values are filled in, so that no lookup finds a companion
    // with default preferences.
    auto& companion = shell.register_state(std::make_shared<Companion>(std::move(initial)));

    // Needs the registered companion, because it reads the hotkeys from it and writes
    // shortcutError back into it.
    register_stored_shortcuts(shell, companion);
    if (auto tray = build_tray(shell); !tray) {
        return tray;
    }

    shell.runtime().spawn_ticking(overlay_hit_task(shell));
    // Both the HTTP client and the link are built before either poll task is spawned, so a failed
    // build leaves neither poll running.
    auto live_http = league::build_client_http();
    if (!live_http) {
        return std::unexpected(live_http.error());
    }
    auto link = league::new_client_link(shell.runtime().blocking_pool());
    if (!link) {
        return std::unexpected(link.error());
    }
    shell.runtime().spawn(client_poll_task(shell, std::move(*link)));
    shell.runtime().spawn(live_poll_task(shell, std::move(*live_http)));
    return {};
}

}  // namespace corvantis::core
