/*
 * Carries out the answer to the close dialog and the moves that put the main window away. Both
 * arguments, the choice and, if it is to be remembered, the lock are checked before anything
 * changes. The tray path then moves the window first and stores the choice after, while the quit
 * path stores first and quits last. Each step returns a Status whose sentence becomes the
 * rejection the page receives.
 */
#include "core/close_behaviour.hpp"

#include <string>

#include "core/command_arguments.hpp"
#include "core/companion_state.hpp"
#include "core/main_window.hpp"
#include "core/preferences_file.hpp"
#include "core/tray.hpp"

namespace corvantis::core {

namespace {

// Stores `choice` as the close behaviour; the state changes only once the file holds it.
Status remember_close_behaviour(shell::Shell& shell, const std::string& choice) {
    // The guard lives to the end of the function, so the file write, the state change and the
    // snapshot happen under one hold of the lock, which emit_state requires.
    auto guard = companion_of(shell).lock();
    if (!guard) {
        return fail(std::string(sentence_settings_unavailable));
    }
    auto& state = **guard;
    // Edits a copy, so a failed store leaves the shared preferences as they were and sends no
    // snapshot.
    auto changed = clone_preferences(state.preferences);
    changed.closeBehavior = choice;
    if (auto stored = store_preferences(shell, changed); !stored) {
        return stored;
    }
    state.preferences = std::move(changed);
    emit_state(shell, state);
    return {};
}

Status show_tray_icon(shell::Shell& shell) {
    if (!shell.has_tray(tray_id)) {
        return fail(std::string(sentence_no_tray));
    }
    if (!shell.set_tray_visible(tray_id, true)) {
        return fail(std::string(sentence_tray_not_shown));
    }
    return {};
}

// `away` hides or minimizes the main window.
Status put_main_window_away(shell::Shell& shell, Status (shell::Shell::*away)(std::string_view)) {
    if (!shell.has_window(shell::main_window)) {
        return fail(std::string(sentence_no_window));
    }
    if (!(shell.*away)(shell::main_window)) {
        return fail(std::string(sentence_not_minimized));
    }
    return {};
}

}  // namespace

Status minimize_to_tray(shell::Shell& shell) {
    if (auto shown = show_tray_icon(shell); !shown) {
        return shown;
    }
    return put_main_window_away(shell, &shell::Shell::hide);
}

Status close_to_tray(shell::Shell& shell) {
    // Only a failure to show the icon leads to minimizing. With the icon shown, a missing window
    // or a failed hide is returned as the error.
    if (show_tray_icon(shell)) {
        return put_main_window_away(shell, &shell::Shell::hide);
    }
    return put_main_window_away(shell, &shell::Shell::minimize);
}

Status emit_confirm_close(shell::Shell& shell) {
    return shell.emit_to(shell::main_window, "confirm-close", "null");
}

void close_companion(shell::Shell& shell, shell::Invocation& invocation) {
    auto choice = command_argument<std::string>(invocation, "choice");
    if (!choice) {
        invocation.reply.refuse(std::move(choice.error()));
        return;
    }
    auto remember = command_argument<bool>(invocation, "remember");
    if (!remember) {
        invocation.reply.refuse(std::move(remember.error()));
        return;
    }
    if (*choice != "tray" && *choice != "quit") {
        invocation.reply.reject(std::string(sentence_invalid_close_action));
        return;
    }
    // Tests the lock before the window moves or the file is written. The guard is a temporary that
    // ends with this condition, so remember_close_behaviour can take the lock itself.
    if (*remember && !companion_of(shell).lock()) {
        invocation.reply.reject(std::string(sentence_settings_unavailable));
        return;
    }
    if (*choice == "tray") {
        // Remembered only once it worked, so that a later close does not repeat a failure.
        auto closed = close_to_tray(shell);
        if (closed && *remember) {
            closed = remember_close_behaviour(shell, *choice);
        }
        if (closed) {
            invocation.reply.resolve("null");
        } else {
            invocation.reply.reject(std::move(closed.error()));
        }
        return;
    }
    if (*remember) {
        // A choice that cannot be stored rejects the call and leaves the program running.
        if (auto remembered = remember_close_behaviour(shell, *choice); !remembered) {
            invocation.reply.reject(std::move(remembered.error()));
            return;
        }
    }
    // Answered first: quitting ends the loop once this handler returns.
    invocation.reply.resolve("null");
    quit_companion(shell);
}

}  // namespace corvantis::core
