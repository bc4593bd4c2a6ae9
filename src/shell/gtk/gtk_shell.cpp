/*
 * Owns the process's windows and runs the GTK main loop around them. The calls build on one
 * another: create_windows makes the windows and starts their pages, run_setup hands control to the
 * program, run_loop blocks until exit ends the loop, and withdraw then takes the windows, tray
 * icons and grabs away. Work from other threads enters through run_on_main, which posts it to the
 * loop. Window signals arrive in handle_close_request and handle_resize, which pass them on to the
 * program's handlers.
 */
#include "shell/gtk/gtk_shell.hpp"

#include <cstdio>
#include <cstdlib>

#include "shell/gtk/native_window.hpp"
#include "shell/gtk/pointer_query.hpp"
#include "shell/gtk/raw_clicks.hpp"
#include "shell/gtk/status_notifier.hpp"
#include "shell/gtk/system_quit.hpp"
#include "shell/gtk/window_theme.hpp"
#include "shell/gtk/x11_shortcuts.hpp"
#include "support/runtime.hpp"

namespace corvantis::shell::gtk {
namespace {

gboolean run_posted(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

// GLib calls this when the source is destroyed, whether or not it ever ran, so a task still queued
// at that point is freed too.
void drop_posted(gpointer data) {
    std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(data));
}

}  // namespace

GtkShell::GtkShell(config::AppContext context, Handlers handlers, std::string invocation_key,
                   std::unique_ptr<support::Runtime> runtime)
    : context_(std::move(context)),
      handlers_(std::move(handlers)),
      invocation_key_(std::move(invocation_key)),
      runtime_(std::move(runtime)),
      main_thread_(std::this_thread::get_id()),
      pointer_(std::make_unique<PointerQuery>()),
      // Caught from here on, so that a quit during start-up waits for the loop instead of
      // killing the process; the loop handles it after the setup step.
      quit_signals_(std::make_unique<SystemQuitSignals>([this] { system_quit(); })) {
    // Filled from the configuration, so has_window already answers for windows that create_windows
    // has yet to make.
    for (const auto& window : context_.windows)
        labels_.insert(window.label);
}

GtkShell::~GtkShell() {
    // Tasks end while everything they may answer through still exists.
    stop_runtime();
    // Left to the implicit member destruction, runtime_ would outlive windows_ and geometry_,
    // which are declared after it and so destroyed before it.
    runtime_.reset();
}

void GtkShell::stop_runtime() {
    if (runtime_)
        runtime_->stop();
}

Status GtkShell::create_windows() {
    // A second round would add windows under labels already taken, and find_window would go on
    // returning the first ones.
    if (!windows_.empty())
        return fail("The windows exist already");
    register_page_scheme(*this, context_);
    store_displays(read_displays());
    GdkDisplay* display = gdk_display_get_default();
    // The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
    // can cast; the shell travels as the user data.
    auto displays_changed = +[](GdkDisplay*, GdkMonitor*, gpointer data) {
        static_cast<GtkShell*>(data)->store_displays(read_displays());
    };
    g_signal_connect(display, "monitor-added", G_CALLBACK(displays_changed), this);
    g_signal_connect(display, "monitor-removed", G_CALLBACK(displays_changed), this);
    apply_window_themes(context_.windows);
    for (const auto& config : context_.windows) {
        // The first window is created without a related one; each later window is given the first.
        windows_.push_back(create_native_window(
            *this, config, context_, windows_.empty() ? nullptr : windows_.front().get()));
    }
    watch_sight();
    // The shown windows' pages load first and the hidden ones' once a shown page finished
    // (or after a short while), so they do not compete for the shared web process at start.
    bool any_shown = false;
    for (const auto& window : windows_) {
        if (window->config.visible) {
            load_page(*window, context_);
            any_shown = true;
        }
    }
    if (!any_shown) {
        load_remaining_pages();
    } else {
        g_timeout_add_seconds(
            3,
            [](gpointer data) {
                static_cast<GtkShell*>(data)->load_remaining_pages();
                return G_SOURCE_REMOVE;
            },
            this);
    }
    return {};
}

// config.visible is the configured starting state, not whether the window is on screen now, so a
// window shown later does not trigger this when its page finishes.
void GtkShell::page_loaded(NativeWindow& window) {
    if (window.config.visible) {
        load_remaining_pages();
    }
}

// Goes over all windows, including those create_windows has loaded, and can run again for each
// finished page and for the timer. load_page therefore has to accept repeated calls for the same
// window.
void GtkShell::load_remaining_pages() {
    for (const auto& window : windows_) {
        load_page(*window, context_);
    }
}

void GtkShell::run_setup() {
    if (handlers_.setup) {
        auto done = handlers_.setup(*this);
        if (!done) {
            std::fprintf(stderr, "Failed to setup app: %s\n", done.error().c_str());
            // std::_Exit runs no destructors or atexit handlers and need not flush streams, so the
            // message is flushed first.
            std::fflush(stderr);
            std::_Exit(1);
        }
    }
    setup_done_ = true;
    if (handlers_.missed_click) {
        raw_clicks_ = RawClicks::create(
            [this]() -> std::optional<CursorPosition> {
                auto at = cursor_position();
                return at ? std::optional(*at) : std::nullopt;
            },
            [this](CursorPosition at) { handlers_.missed_click(*this, at); });
    }
}

int GtkShell::run_loop() {
    // exit refuses to act while this is false, since gtk_main_quit needs a running loop to end.
    loop_running_ = true;
    gtk_main();
    loop_running_ = false;
    // No loop handles them any more: a second signal ends a shutdown that hangs.
    quit_signals_.reset();
    return exit_code_;
}

void GtkShell::withdraw() {
    for (const auto& window : windows_)
        gtk_widget_hide(GTK_WIDGET(window->window));
    trays_.clear();
    key_grabs_.reset();
    raw_clicks_.reset();
    // Requests wait in the client's output buffer until something flushes it, and the loop that
    // would do so has ended.
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_flush(display);
}

void GtkShell::system_quit() {
    // Before the setup step there is nothing the program's own quit would save.
    if (handlers_.system_quit && setup_done_) {
        handlers_.system_quit(*this);
    } else {
        (void)exit(0);
    }
}

NativeWindow* GtkShell::find_window(std::string_view label) const {
    for (const auto& window : windows_) {
        if (window->label() == label)
            return window.get();
    }
    return nullptr;
}

bool GtkShell::has_window(std::string_view label) const {
    return labels_.contains(label);
}

void GtkShell::handle_close_request(NativeWindow& window) {
    // Only the main window's close reaches the program; the others stay, since nothing could
    // bring them back.
    if (window.label() != main_window)
        return;
    // The handler gets the event by reference and may set prevent_close, which is read back below.
    // Without a handler it stays false and the window is hidden.
    WindowEvent event{window.label(), WindowEvent::Kind::close_requested, false};
    if (handlers_.window_event)
        handlers_.window_event(*this, event);
    if (!event.prevent_close) {
        gtk_widget_hide(GTK_WIDGET(window.window));
        refresh_geometry(window);
    }
}

void GtkShell::handle_resize(NativeWindow& window) {
    // The copy is refreshed first because geometry_of reads from it. A plain move stops after
    // that: its new position is stored, but size and state match the last ones, so no event goes
    // out.
    refresh_geometry(window);
    auto geometry = geometry_of(window.label());
    if (!geometry)
        return;
    bool size_changed = geometry->inner_size != window.last_inner_size;
    bool state_changed = geometry->minimized != window.last_minimized ||
                         geometry->maximized != window.last_maximized;
    if (!size_changed && !state_changed)
        return;
    // Recorded before anything is delivered, so that a handler which resizes the window again is
    // compared with this size and not the one before it.
    window.last_inner_size = geometry->inner_size;
    window.last_minimized = geometry->minimized;
    window.last_maximized = geometry->maximized;
    // A change of state alone, such as minimizing at the same size, reaches the program's handler
    // but not the page.
    if (size_changed && window.subscriptions.wants("window-resized")) {
        nlohmann::json size{{"width", geometry->inner_size.width},
                            {"height", geometry->inner_size.height}};
        deliver_event(window, "window-resized", size.dump());
    }
    WindowEvent event{window.label(), WindowEvent::Kind::resized, false};
    if (handlers_.window_event)
        handlers_.window_event(*this, event);
}

void GtkShell::second_instance(std::vector<std::string> arguments, std::string working_directory) {
    run_on_main(
        [this, arguments = std::move(arguments), working_directory = std::move(working_directory)] {
            if (handlers_.second_instance)
                handlers_.second_instance(*this, arguments, working_directory);
        });
}

void GtkShell::run_on_main(std::function<void()> work) {
    if (!work)
        return;
    // On the main thread the work finishes before this returns, and so runs ahead of tasks posted
    // earlier that still wait in the loop.
    if (on_main_thread()) {
        work();
        return;
    }
    auto posted = std::make_unique<std::function<void()>>(std::move(work));
    // GLib owns the function from here and frees it through drop_posted. The default priority puts
    // it level with ordinary events; at the usual idle priority it would wait behind them and
    // behind redraws.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, posted.release(), drop_posted);
}

bool GtkShell::on_main_thread() const {
    return std::this_thread::get_id() == main_thread_;
}

Status GtkShell::exit(int code) {
    if (!loop_running_)
        return fail("The event loop is not running");
    exit_code_ = code;
    gtk_main_quit();
    return {};
}

support::Runtime& GtkShell::runtime() {
    return *runtime_;
}

const config::AppContext& GtkShell::app_context() const {
    return context_;
}

}  // namespace corvantis::shell::gtk
