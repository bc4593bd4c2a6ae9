/*
 * Compares two League client statuses by value and turns the difference into flags for the caller
 * to apply; nothing here changes either status. Equal readings end the work early with every flag
 * false. Otherwise the pin and preview flags depend on entering champion select or on a new
 * selection there, while the augment flag is worked out in any phase.
 */
#include "core/client_poll_transitions.hpp"

namespace corvantis::core {

namespace {

constexpr std::string_view champ_select = "ChampSelect";

bool is_selected(const std::optional<league::GameContext>& selection) {
    return selection && selection->selected;
}

}  // namespace

bool game_context_eq(const league::GameContext& a, const league::GameContext& b) {
    return a.championId == b.championId && a.locked == b.locked && a.selected == b.selected &&
           a.sessionId == b.sessionId && a.position == b.position;
}

bool readings_equal(const league::ClientStatus& a, const league::ClientStatus& b) {
    // Presence is compared first, so both dereferences run only when each side holds a selection;
    // two absent selections count as equal.
    const bool same_selection = a.selection.has_value() == b.selection.has_value() &&
                                (!a.selection || game_context_eq(*a.selection, *b.selection));
    return a.connected == b.connected && a.queueId == b.queueId && a.mapId == b.mapId &&
           a.phase == b.phase && a.gameMode == b.gameMode && same_selection;
}

std::chrono::seconds client_poll_wait(const league::ClientStatus& reading) {
    return reading.phase == champ_select ? std::chrono::seconds(1) : std::chrono::seconds(5);
}

ClientTransition client_transition(const league::ClientStatus& old,
                                   const league::ClientStatus& now) {
    ClientTransition t;
    if (readings_equal(old, now)) {
        return t;
    }
    t.changed = true;

    if (now.phase == champ_select) {
        // A newly selected champion, or another champion or session than the selected one
        // before, makes the shown reference follow the client again.
        const bool newly_selected =
            is_selected(now.selection) && (!is_selected(old.selection) ||
                                           old.selection->championId != now.selection->championId ||
                                           old.selection->sessionId != now.selection->sessionId);
        // Entering champion select with nothing selected releases the pin but keeps the preview.
        // The preview goes only when the new reading has a selected champion.
        if (old.phase != champ_select || newly_selected) {
            t.release_pin = true;
            t.preview_off = is_selected(now.selection);
        }
    }

    const bool selection_appeared_or_left = old.selection.has_value() != now.selection.has_value();
    const bool champion_changed =
        old.selection && now.selection && old.selection->championId != now.selection->championId;
    // A change of phase, lock, position or session alone keeps the choices.
    t.clear_augments = selection_appeared_or_left || champion_changed || old.queueId != now.queueId;
    return t;
}

}  // namespace corvantis::core
