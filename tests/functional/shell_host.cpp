// A test-only program around the real shell: the real configuration and pages, with trivial
// handlers and a few host_* commands so the functional tests can drive the shell directly
// (show/hide from the main thread or a worker, geometry queries, events, exit codes). It is
// never installed or shipped.

#include <asio/post.hpp>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "config/app_context.hpp"
#include "shell/gtk/application.hpp"
#include "support/runtime.hpp"

namespace {

using namespace corvantis;
using shell::Invocation;
using shell::Shell;

// A missing label or one that is not a string gives "", which host_emit takes as the sign to use
// emit instead of emit_to.
std::string label_of(const Invocation& invocation) {
    auto label = invocation.arguments.find("label");
    return label != invocation.arguments.end() && label->is_string() ? label->get<std::string>()
                                                                     : "";
}

void answer(Invocation& invocation, const Status& status) {
    if (status) {
        // Replies carry JSON text, so a success without a value is the literal null.
        invocation.reply.resolve("null");
    } else {
        invocation.reply.reject(status.error());
    }
}

// A query that fails leaves its key out instead of failing the whole answer, so a test has to
// check that a key is there. The braces make JSON arrays: a window at 10, 20 gives
// "outer":[10,20]. The cursor does not depend on the label.
nlohmann::json geometry(Shell& shell, const std::string& label) {
    nlohmann::json out = nlohmann::json::object();
    if (auto p = shell.outer_position(label))
        out["outer"] = {p->x, p->y};
    if (auto p = shell.inner_position(label))
        out["inner"] = {p->x, p->y};
    if (auto s = shell.outer_size(label))
        out["size"] = {s->width, s->height};
    if (auto m = shell.is_minimized(label))
        out["minimized"] = *m;
    if (auto s = shell.scale_factor(label))
        out["scale"] = *s;
    // Two checks: the query may fail, or succeed without a monitor. The array holds x, y, width,
    // height in that order.
    if (auto m = shell.current_monitor(label); m && *m) {
        out["monitor"] = {(*m)->position.x, (*m)->position.y, (*m)->size.width, (*m)->size.height};
    }
    if (auto c = shell.cursor_position())
        out["cursor"] = {c->x, c->y};
    return out;
}

// Returns false only for an unknown name, with the reply left untouched. In the other cases the
// reply has been answered, or has moved into the worker's task, which answers it later.
bool host_command(Shell& shell, Invocation& invocation) {
    const auto& name = invocation.command;
    auto label = label_of(invocation);
    if (name == "host_show") {
        answer(invocation, shell.show(label));
    } else if (name == "host_hide") {
        answer(invocation, shell.hide(label));
    } else if (name == "host_show_from_worker") {
        // A window request from a runtime worker: posted to the main thread, reported accepted.
        asio::post(shell.runtime().executor(),
                   [&shell, label, reply = std::move(invocation.reply)]() mutable {
                       // The task may run after host_command has returned, so it owns copies of
                       // what it needs: the label by value and the reply by move. The shell is
                       // held by reference and must outlive the task.
                       auto shown = shell.show(label);
                       // Names the thread this task ran on, which lets a test confirm that show
                       // was called away from the main thread. The inner quotes make it a JSON
                       // string.
                       shown ? reply.resolve(shell.on_main_thread() ? "\"main\"" : "\"worker\"")
                             : reply.reject(shown.error());
                   });
    } else if (name == "host_focusable") {
        // value() falls back to the default only when the key is missing; a value of the wrong
        // type, such as "yes" for a flag, throws.
        answer(invocation,
               shell.set_focusable(label, invocation.arguments.value("focusable", true)));
    } else if (name == "host_click_through") {
        answer(invocation,
               shell.set_ignore_cursor_events(label, invocation.arguments.value("ignore", true)));
    } else if (name == "host_move") {
        // The default's type sets the conversion: with 0 an x of 10.7 becomes 10, while the 0.0 in
        // host_resize keeps fractions.
        answer(invocation, shell.set_position(label, {invocation.arguments.value("x", 0),
                                                      invocation.arguments.value("y", 0)}));
    } else if (name == "host_resize") {
        answer(invocation, shell.set_size(label, {invocation.arguments.value("width", 0.0),
                                                  invocation.arguments.value("height", 0.0)}));
    } else if (name == "host_geometry") {
        invocation.reply.resolve(geometry(shell, label).dump());
    } else if (name == "host_emit") {
        // Without a payload the default is a null value, which dumps as the text null, so the
        // event still carries valid JSON.
        auto payload = invocation.arguments.value("payload", nlohmann::json()).dump();
        auto event = invocation.arguments.value("event", std::string());
        answer(invocation,
               label.empty() ? shell.emit(event, payload) : shell.emit_to(label, event, payload));
    } else if (name == "host_exit") {
        answer(invocation, shell.exit(invocation.arguments.value("code", 0)));
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Facilities and handlers are registered on the builder before build() makes the application from
// it. A failure in any of these steps prints a message and ends with 1.
int main() {
    auto builder = shell::gtk::Builder::create();
    if (!builder) {
        std::fprintf(stderr, "Could not start the shell host: %s\n", builder.error().c_str());
        return 1;
    }
    // The chain stops at the first facility that fails, so later ones are not tried and the one
    // message covers all three. The shortcut handler is empty because the host needs the facility
    // but no reaction to it.
    if (!builder->install_update_facility() ||
        !builder->install_single_instance([](Shell& shell, std::vector<std::string>, std::string) {
            (void)shell.unminimize(shell::main_window);
            (void)shell.show(shell::main_window);
            (void)shell.set_focus(shell::main_window);
        }) ||
        !builder->install_global_shortcuts(
            [](Shell&, const shell::Shortcut&, shell::ShortcutState) {})) {
        std::fprintf(stderr, "Could not install the facilities\n");
        return 1;
    }
    builder->on_command(host_command);
    builder->setup([](Shell& shell) -> Status {
        // Lets a test make the setup fail with a text of its choice; the variable counts as set
        // even when empty. Otherwise the overlay starts out ignoring the cursor, which
        // host_click_through can change later.
        if (const char* planned = std::getenv("CORVANTIS_HOST_SETUP_FAILURE"))
            return fail(planned);
        return shell.set_ignore_cursor_events(shell::overlay_window_label, true);
    });
    // Closing the main window quits the host with code 0.
    builder->on_window_event([](Shell& shell, shell::WindowEvent& event) {
        if (event.kind == shell::WindowEvent::Kind::close_requested)
            (void)shell.exit(0);
    });
    auto application = builder->build(config::build_app_context(config::embedded_assets()));
    if (!application) {
        std::fprintf(stderr, "Could not start the shell host: %s\n", application.error().c_str());
        return 1;
    }
    // The result of run() becomes the process's exit status, where a test can read it.
    return (*application)->run();
}
