// Process entry: assembles the shell, hands it the configuration and runs the loop.

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "app/program_setup.hpp"
#include "config/app_context.hpp"
#include "core/commands.hpp"
#include "core/main_window.hpp"
#include "core/overlay_hit.hpp"
#include "core/second_instance.hpp"
#include "core/shortcuts.hpp"
#include "core/window_events.hpp"
#include "shell/gtk/application.hpp"

namespace {

using namespace corvantis;

[[noreturn]] void stop(const std::string& message) {
    std::fputs(message.c_str(), stderr);
    std::fputc('\n', stderr);
    std::_Exit(1);
}

void check(const Status& status) {
    if (!status) {
        stop(status.error());
    }
}

struct ConfigurationJob {
    std::optional<config::AppContext> context;
};

void* build_configuration(void* argument) {
    auto& job = *static_cast<ConfigurationJob*>(argument);
    try {
        job.context.emplace(config::build_app_context(config::embedded_assets()));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Could not construct the application configuration: %s\n",
                     error.what());
        std::_Exit(101);
    } catch (...) {
        std::fputs("Could not construct the application configuration\n", stderr);
        std::_Exit(101);
    }
    return nullptr;
}

// The configuration is built on a thread of its own with an 8 MiB stack, which only reserves
// the address range.
config::AppContext configuration_on_large_stack() {
    constexpr std::size_t stack_bytes = 8'388'608;
    ConfigurationJob job;
    pthread_attr_t attributes;
    pthread_t thread;
    if (pthread_attr_init(&attributes) != 0) {
        stop("unable to create thread with 8MiB stack");
    }
    const bool created = pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
                         pthread_create(&thread, &attributes, &build_configuration, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (!created) {
        stop("unable to create thread with 8MiB stack");
    }
    pthread_join(thread, nullptr);
    if (!job.context) {
        std::fputs("Could not construct the application configuration\n", stderr);
        std::_Exit(101);
    }
    return std::move(*job.context);
}

}  // namespace

int main() {
    auto builder = shell::gtk::Builder::create();
    if (!builder) {
        stop(builder.error());
    }
    check(builder->install_update_facility());
    check(builder->install_single_instance(&core::on_second_instance));
    check(builder->install_global_shortcuts(&core::handle_shortcut));
    builder->on_command(&core::dispatch_command);
    builder->setup(app::program_setup());
    builder->on_window_event(&core::handle_window_event);
    // The system's quit takes the user's quit path, so nothing the quit would save is lost.
    builder->on_system_quit(&core::quit_companion);
    // A game holding the pointer takes the lock button's clicks too.
    builder->on_missed_click(&core::handle_missed_click);

    auto context = app::program_configuration(configuration_on_large_stack());
    if (!context) {
        stop("Could not start Corvantis Companion: " + context.error());
    }
    auto application = builder->build(std::move(*context));
    if (!application) {
        stop("Could not start Corvantis Companion: " + application.error());
    }
    return (*application)->run();
}
