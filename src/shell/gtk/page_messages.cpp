// Messages between the shell and the pages: events out, calls in.

#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/native_window.hpp"
#include "shell/gtk/program_stacking.hpp"
#include "shell/page_message.hpp"

namespace corvantis::shell::gtk {

// Broadcasts to every window by passing no label. The result covers only the two checks here:
// deliver reports nothing back, so success does not mean that a page was listening.
Status GtkShell::emit(std::string_view event, std::string payload) {
    if (!is_valid_event_name(event))
        return fail("Invalid event name");
    if (!nlohmann::json::accept(payload))
        return fail("The event payload is not JSON");
    deliver(std::nullopt, std::string(event), std::move(payload));
    return {};
}

// The label is checked first, so an unknown window is reported even when the name or payload is
// bad too. An event sent by label is not held while its window is out of sight, unlike one from
// emit.
Status GtkShell::emit_to(std::string_view label, std::string_view event, std::string payload) {
    if (!has_window(label))
        return unknown_window(label);
    if (!is_valid_event_name(event))
        return fail("Invalid event name");
    if (!nlohmann::json::accept(payload))
        return fail("The event payload is not JSON");
    deliver(std::string(label), std::string(event), std::move(payload));
    return {};
}

// The closure owns its strings, since the caller's are gone once they are moved in, and windows_
// is walked only inside it, on the main thread. A label that matches no window by then simply
// delivers nothing.
void GtkShell::deliver(std::optional<std::string> label, std::string event, std::string payload) {
    run_on_main(
        [this, label = std::move(label), event = std::move(event), payload = std::move(payload)] {
            for (const auto& window : windows_) {
                if (label && window->label() != *label)
                    continue;
                // The overlay is never held back: the program shows it along with the state
                // it must show at once, and hidden it receives few.
                if (!label && !window->in_sight && !window->stacked_by_program) {
                    // Held without asking the subscriptions, so an event the page does not listen
                    // to is kept here as well.
                    window->held.hold(event, payload);
                } else if (window->subscriptions.wants(event)) {
                    deliver_event(*window, event, payload);
                }
            }
        });
}

// The shell operation borrows the window by reference, so the window must still exist whenever
// that route is called.
void GtkShell::handle_page_message(NativeWindow& window, std::string_view text, Reply reply) {
    PageMessageRules rules{
        .key = invocation_key_,
        .granted =
            [this](std::string_view label, std::string_view command) {
                return context_.grants_command(label, command);
            },
    };
    PageRoutes routes{
        .program =
            [this](Invocation& invocation) {
                // With no command handler set this gives false, and nothing is called.
                return handlers_.command && handlers_.command(*this, invocation);
            },
        .shell_operation =
            [this, &window](PageCall& call, Reply answer) {
                if (call.target == PageTarget::window) {
                    window_operation(window, call.operation, std::move(answer));
                } else {
                    event_operation(window, call.operation, call.arguments, std::move(answer));
                }
            },
    };
    route_page_message(text, window.label(), rules, routes, std::move(reply));
}

// Each path answers the reply exactly once, with JSON text: null for an action, true or false for
// a question. An unknown operation is refused.
void GtkShell::window_operation(NativeWindow& window, std::string_view operation, Reply reply) {
    auto* gtk_window = window.window;
    if (operation == "start_dragging") {
        // The page asks after a round trip through its web process: a quick click is over by
        // then, and there is nothing left to drag.
        if (!window.last_press) {
            reply.resolve("null");
            return;
        }
        const auto& press = window.last_press->button;
        // Before the drag begins, the place watch must end, or its next correction would pull the
        // window back from under the pointer. It also makes keep_place keep the dragged place.
        moved_by_player(window);
        gtk_window_begin_move_drag(gtk_window, static_cast<int>(press.button),
                                   static_cast<int>(press.x_root), static_cast<int>(press.y_root),
                                   press.time);
        // Dropped only now because press refers into it. A second request without a new press then
        // finds none and starts no drag.
        window.last_press.reset();
        reply.resolve("null");
    } else if (operation == "close") {
        handle_close_request(window);
        reply.resolve("null");
    } else if (operation == "is_focused") {
        reply.resolve(gtk_window_is_active(gtk_window) ? "true" : "false");
    } else if (operation == "is_maximized") {
        reply.resolve(gtk_window_is_maximized(gtk_window) ? "true" : "false");
    } else if (operation == "minimize") {
        gtk_window_iconify(gtk_window);
        reply.resolve("null");
    } else if (operation == "toggle_maximize") {
        // Both calls only ask the window manager, so the reply may reach the page before the state
        // has changed.
        if (gtk_window_is_maximized(gtk_window)) {
            gtk_window_unmaximize(gtk_window);
        } else {
            gtk_window_maximize(gtk_window);
        }
        reply.resolve("null");
    } else {
        reply.refuse("Command plugin:window|" + std::string(operation) + " not found");
    }
}

void GtkShell::event_operation(NativeWindow& window, std::string_view operation,
                               const nlohmann::json& arguments, Reply reply) {
    if (operation == "listen") {
        auto id = window.subscriptions.listen(arguments);
        if (id) {
            // The id in decimal is already valid JSON: 7 is answered as the text 7.
            reply.resolve(std::to_string(*id));
        } else {
            reply.refuse(id.error());
        }
    } else if (operation == "unlisten") {
        auto done = window.subscriptions.unlisten(arguments);
        if (done) {
            reply.resolve("null");
        } else {
            reply.refuse(done.error());
        }
    } else {
        reply.refuse("Command plugin:event|" + std::string(operation) + " not found");
    }
}

}  // namespace corvantis::shell::gtk
