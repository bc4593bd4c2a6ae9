#pragma once

// Whether the desktop's StatusNotifierWatcher can be believed when it says a tray host is there.
// KDE Plasma's watcher (in kded5) says so whether or not a host is there, ignores hosts that
// register and never says one left; there only the host's own bus name
// ("org.kde.StatusNotifierHost-<pid>") leaving tells. Other desktops' watchers do tell, and their
// hosts need not own such a name. So a host's name leaving counts only when it was the last one
// and the watcher, asked at once afterwards, has said nothing about hosts in between: a watcher
// that tells sends its word before it answers a later question.

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace corvantis::shell {

class TrayHosts {
public:
    static bool is_host_name(std::string_view bus_name);

    // A host's name on the bus: one already there at start, or one that appeared.
    void name_appeared(std::string_view name);
    // True when the last host's name left: the watcher is then to be asked whether a host is
    // registered, and `answered` told its answer.
    [[nodiscard]] bool name_left(std::string_view name);
    // The watcher said that a host registered or unregistered.
    void watcher_spoke();
    // The watcher's answer to that question, none when it could not be asked. True when the
    // host counts as gone.
    [[nodiscard]] bool answered(std::optional<bool> host_registered);

    // False while the watcher's "a host is registered" is known to be empty words.
    bool watcher_believed() const;

private:
    std::set<std::string, std::less<>> names_;
    bool spoke_ = false;        // since the last question
    bool silent_loss_ = false;  // the last host's name left and the watcher kept silent
};

}  // namespace corvantis::shell
