#include "shell/gtk/application.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "config/app_context.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/single_instance.hpp"
#include "shell/gtk/x11_display.hpp"
#include "support/runtime.hpp"
#include "support/z85.hpp"

namespace corvantis::shell::gtk {
namespace {

// The core's work is waiting on the network and timers, with microseconds of work between:
// one worker does it all, and a request, its answer and what follows stay on that thread.
constexpr std::size_t runtime_workers = 1;

// The launch as the running instance sees it: this process's arguments and folder.
Launch this_launch() {
    Launch launch;
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    while (start < all.size()) {
        auto end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        launch.arguments.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    std::error_code error;
    launch.working_directory = std::filesystem::current_path(error).string();
    return launch;
}

class GtkApplication final : public Application {
public:
    GtkApplication(std::unique_ptr<GtkShell> shell, std::unique_ptr<SingleInstance> instance)
        : shell_(std::move(shell)), instance_(std::move(instance)) {}

    ~GtkApplication() override {
        instance_.reset();
        shell_->stop_runtime();
    }

    Status start_instance_listener() {
        if (!instance_)
            return {};
        GtkShell* shell = shell_.get();
        return instance_->start([shell](Launch launch) {
            shell->second_instance(std::move(launch.arguments),
                                   std::move(launch.working_directory));
        });
    }

    int run() override {
        if (auto created = shell_->create_windows(); !created) {
            std::fprintf(stderr, "Could not create the windows: %s\n", created.error().c_str());
            return 1;
        }
        // The setup step runs from inside the loop, once the windows exist.
        g_idle_add_full(
            G_PRIORITY_HIGH,
            [](gpointer data) {
                static_cast<GtkShell*>(data)->run_setup();
                return G_SOURCE_REMOVE;
            },
            shell_.get(), nullptr);
        int code = shell_->run_loop();
        shell_->withdraw();
        // No network job is waited for: the blocking pool may be inside an update check or a
        // download for minutes. The process ends with those jobs, before anything they use goes.
        shell_->runtime().stop_leaving_blocking_work();
        // Given up last, so that a launch meanwhile is handed here, not started beside it.
        instance_.reset();
        std::fflush(nullptr);
        std::_Exit(code);
    }

private:
    std::unique_ptr<GtkShell> shell_;
    std::unique_ptr<SingleInstance> instance_;
};

}  // namespace

struct Builder::State {
    std::string invocation_key;
    bool update_facility = false;
    bool single_instance = false;
    bool global_shortcuts = false;
    Handlers handlers;
};

Builder::Builder(std::unique_ptr<State> state) : state_(std::move(state)) {}
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;
Builder::~Builder() = default;

Result<Builder> Builder::create() {
    auto key = support::make_invocation_key();
    if (!key)
        return fail(key.error());
    auto state = std::make_unique<State>();
    state->invocation_key = std::move(*key);
    return Builder(std::move(state));
}

Status Builder::install_update_facility() {
    state_->update_facility = true;
    return {};
}

Status Builder::install_single_instance(
    std::function<void(Shell&, std::vector<std::string> args, std::string cwd)> on_second) {
    state_->single_instance = true;
    state_->handlers.second_instance = std::move(on_second);
    return {};
}

Status Builder::install_global_shortcuts(
    std::function<void(Shell&, const Shortcut&, ShortcutState)> handler) {
    state_->global_shortcuts = true;
    state_->handlers.shortcut = std::move(handler);
    return {};
}

void Builder::on_command(std::function<bool(Shell&, Invocation&)> handler) {
    state_->handlers.command = std::move(handler);
}

void Builder::setup(std::function<Status(Shell&)> step) {
    state_->handlers.setup = std::move(step);
}

void Builder::on_window_event(std::function<void(Shell&, WindowEvent&)> handler) {
    state_->handlers.window_event = std::move(handler);
}

void Builder::on_system_quit(std::function<void(Shell&)> handler) {
    state_->handlers.system_quit = std::move(handler);
}

void Builder::on_missed_click(std::function<void(Shell&, CursorPosition)> handler) {
    state_->handlers.missed_click = std::move(handler);
}

Result<std::unique_ptr<Application>> Builder::build(config::AppContext context) {
    if (!state_)
        return fail("The builder was used already");
    auto state = std::move(state_);
    if (context.windows.empty())
        return fail("The configuration names no window");

    std::unique_ptr<SingleInstance> instance;
    if (state->single_instance) {
        auto claimed =
            SingleInstance::claim(SingleInstance::name_for(context.identifier), this_launch());
        if (!claimed)
            return fail("The single-instance guard could not start: " + claimed.error());
        if (std::holds_alternative<HandedOver>(*claimed))
            std::exit(0);
        instance = std::move(std::get<std::unique_ptr<SingleInstance>>(*claimed));
    }

    // WebKit's memory-pressure monitor wakes every few seconds for the life of the program to
    // read the system's memory figures, and its web process measures its own footprint the same
    // way: most of what the idle program would cost, for two small pages that have no caches
    // worth trimming. Set while this thread is the only one; a value the user set is kept.
    g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", FALSE);
    if (auto started = init_gtk_on_x11(); !started)
        return fail(started.error());

    auto shell = std::make_unique<GtkShell>(std::move(context), std::move(state->handlers),
                                            std::move(state->invocation_key),
                                            std::make_unique<support::Runtime>(runtime_workers));
    auto application = std::make_unique<GtkApplication>(std::move(shell), std::move(instance));
    if (auto started = application->start_instance_listener(); !started) {
        return fail("The single-instance guard could not start: " + started.error());
    }
    return application;
}

}  // namespace corvantis::shell::gtk
