/*
 * Turns global shortcut events into actions and keeps the shell's registrations in step with the
 * hotkeys. An event goes from handle_shortcut to shortcut_action, which parses the current hotkeys
 * afresh and matches the event against them, and then to the action's own function. Registration
 * runs apart from this: at start failures are recorded and tolerated, while on a change of
 * preferences a failure is rolled back. No lock is held here while an action or a registration at
 * start runs.
 */
#include "core/shortcuts.hpp"

#include <optional>
#include <string>
#include <vector>

#include "core/overlay_control.hpp"
#include "core/preference_rules.hpp"

namespace corvantis::core {

namespace {

// The shortcut list of the current preferences, or none when they do not parse; the lock is
// released on return.
std::optional<ShortcutList> parse_stored_hotkeys(const shell::Shell& shell, Companion::Guard held) {
    // Moved into a local so that the lock ends with this function's body; a parameter taken by
    // value may live until the end of the caller's full expression.
    const Companion::Guard guard = std::move(held);
    auto list = parse_hotkeys(shell, guard->preferences.hotkeys);
    if (!list) {
        return std::nullopt;
    }
    return std::move(*list);
}

}  // namespace

std::optional<ShortcutAction> shortcut_action(const shell::Shell& shell, Companion& companion,
                                              const shell::Shortcut& shortcut,
                                              shell::ShortcutState state) {
    // Without this test a press and its release would each count, and a toggle would undo itself.
    if (state != shell::ShortcutState::pressed) {
        return std::nullopt;
    }
    auto guard = companion.lock();
    if (!guard) {
        return std::nullopt;
    }
    const auto& current = **guard;
    // A passed deadline counts as not recording; it is left for the next recording to replace.
    if (current.recording_until && support::monotonic_now() < *current.recording_until) {
        return std::nullopt;
    }
    auto list = parse_hotkeys(shell, current.preferences.hotkeys);
    if (!list) {
        return std::nullopt;
    }
    // The position in the list is the action: index 0 is toggle, 1 is edit and 2 is augments.
    // Changing the order of the list or of the enumerators alone would send shortcuts to the wrong
    // action. With equal entries the first one wins.
    for (std::size_t i = 0; i < list->size(); ++i) {
        if ((*list)[i] == shortcut) {
            return static_cast<ShortcutAction>(i);
        }
    }
    return std::nullopt;
}

Status toggle_overlay_visibility(shell::Shell& shell, Companion& companion) {
    bool wanted = false;
    // The guard lives only as long as the if statement, so the lock is free again when
    // set_overlay_visibility takes it.
    if (auto guard = companion.lock()) {
        wanted = !(*guard)->visible;
    }
    // With a broken lock the call below refuses as well, so nothing changes.
    return set_overlay_visibility(shell, companion, wanted);
}

void handle_shortcut(shell::Shell& shell, const shell::Shortcut& shortcut,
                     shell::ShortcutState state) {
    auto& companion = companion_of(shell);
    const auto action = shortcut_action(shell, companion, shortcut, state);
    if (!action) {
        return;
    }
    // The actions' sentences are dropped: a shortcut has nowhere to show them.
    switch (*action) {
        case ShortcutAction::toggle:
            (void)toggle_overlay_visibility(shell, companion);
            break;
        case ShortcutAction::edit:
            (void)toggle_overlay_edit(shell, companion);
            break;
        case ShortcutAction::augments:
            (void)open_augment_comparison(shell, companion);
            break;
    }
}

void register_stored_shortcuts(shell::Shell& shell, Companion& companion) {
    std::optional<ShortcutList> list;
    {
        auto guard = companion.lock();
        if (!guard) {
            return;
        }
        // Handing the guard over frees the lock before the shell is called below. It is taken
        // again only to store the result.
        list = parse_stored_hotkeys(shell, std::move(*guard));
    }
    if (!list) {
        return;
    }
    bool any_failed = false;
    for (const auto& shortcut : *list) {
        if (!shell.register_shortcut(shortcut)) {
            any_failed = true;
        }
    }
    if (auto guard = companion.lock()) {
        (*guard)->shortcutError = any_failed;
    }
}

Status reregister_shortcuts(shell::Shell& shell, const Hotkeys& old, const Hotkeys& replacement) {
    // Both sets are parsed before the first registration, so texts that do not parse leave the
    // registrations untouched.
    auto old_list = parse_hotkeys(shell, old);
    if (!old_list) {
        return std::unexpected(old_list.error());
    }
    auto new_list = parse_hotkeys(shell, replacement);
    if (!new_list) {
        return std::unexpected(new_list.error());
    }
    // Holds pointers into new_list, which stays unchanged until the function returns.
    std::vector<const shell::Shortcut*> registered_here;
    for (const auto& shortcut : *new_list) {
        // A shortcut already registered, such as one shared with the old set, is skipped and kept
        // out of registered_here. An undo therefore cannot release a registration that existed
        // before this call.
        if (shell.is_shortcut_registered(shortcut)) {
            continue;
        }
        if (!shell.register_shortcut(shortcut)) {
            for (const auto* undo : registered_here) {
                (void)shell.unregister_shortcut(*undo);
            }
            return fail(std::string(sentence_shortcut_in_use));
        }
        registered_here.push_back(&shortcut);
    }
    // Old shortcuts are released only once all new ones are held, so a failure above leaves them
    // in place. Going from A, B, C to A, B, D registers D and then releases C alone. Shortcuts
    // that merely trade places change no registration, because membership is compared and not
    // position.
    for (const auto& shortcut : *old_list) {
        bool kept = false;
        for (const auto& wanted : *new_list) {
            kept = kept || wanted == shortcut;
        }
        if (!kept) {
            (void)shell.unregister_shortcut(shortcut);
        }
    }
    return {};
}

// An empty list gives false. The shell is asked each time, so the answer reflects the present
// registrations and not an earlier result.
bool any_shortcut_unregistered(const shell::Shell& shell, const ShortcutList& list) {
    for (const auto& shortcut : list) {
        if (!shell.is_shortcut_registered(shortcut)) {
            return true;
        }
    }
    return false;
}

}  // namespace corvantis::core
