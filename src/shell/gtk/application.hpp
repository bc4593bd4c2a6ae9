#pragma once

// Assembling and running the real shell. `main` creates a builder, installs the facilities
// and handlers in the order the program fixes, hands over the configuration, builds and runs.

#include <memory>

#include "shell/shell.hpp"
#include "support/result.hpp"

namespace corvantis::config {
struct AppContext;
}

namespace corvantis::shell::gtk {

class Application;

class Builder {
public:
    // Draws this run's invocation key (16 random bytes, Z85) from the OS random source.
    static Result<Builder> create();

    Builder(Builder&&) noexcept;
    Builder& operator=(Builder&&) noexcept;
    ~Builder();

    Status install_update_facility();
    Status install_single_instance(
        std::function<void(Shell&, std::vector<std::string> args, std::string cwd)> on_second);
    Status install_global_shortcuts(
        std::function<void(Shell&, const Shortcut&, ShortcutState)> handler);

    void on_command(std::function<bool(Shell&, Invocation&)> handler);
    void setup(std::function<Status(Shell&)> step);
    void on_window_event(std::function<void(Shell&, WindowEvent&)> handler);
    void on_system_quit(std::function<void(Shell&)> handler);
    void on_missed_click(std::function<void(Shell&, CursorPosition)> handler);

    // A second launch never returns from here: it hands its arguments to the running
    // instance and the process exits with code 0.
    Result<std::unique_ptr<Application>> build(config::AppContext context);

private:
    struct State;
    explicit Builder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

class Application {
public:
    virtual ~Application() = default;
    // Runs the native loop: creates the configured windows, runs the setup step once (a
    // failure stops the program with "Failed to setup app: ..."), and when the loop ends, ends
    // the process with the loop's exit code (the windows gone first, running network jobs
    // abandoned); returns only when the windows cannot be created.
    virtual int run() = 0;
};

}  // namespace corvantis::shell::gtk
