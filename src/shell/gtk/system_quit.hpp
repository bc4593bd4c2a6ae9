#pragma once

// The system's quit (a session logout, `kill`, Ctrl-C): SIGTERM, SIGINT and SIGHUP are taken
// by the main loop's own signal sources, so the quit runs as an ordinary loop callback.

#include <functional>
#include <vector>

typedef struct _GSource GSource;

namespace corvantis::shell::gtk {

class SystemQuitSignals {
public:
    // `on_quit` runs on the main thread, once per signal that arrives while this lives.
    explicit SystemQuitSignals(std::function<void()> on_quit);
    SystemQuitSignals(const SystemQuitSignals&) = delete;
    SystemQuitSignals& operator=(const SystemQuitSignals&) = delete;
    // Gives the signals back their default action, so a second one ends a stuck shutdown.
    ~SystemQuitSignals();

private:
    std::function<void()> on_quit_;
    std::vector<GSource*> sources_;
};

}  // namespace corvantis::shell::gtk
