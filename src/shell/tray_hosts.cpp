/*
 * Tracks host names in a set and judges the watcher by two flags. When name_left empties the set
 * it clears spoke_, so answered can tell whether watcher_spoke ran in between.
 */
#include "shell/tray_hosts.hpp"

namespace corvantis::shell {
namespace {

constexpr std::string_view host_name_prefix = "org.kde.StatusNotifierHost-";

}  // namespace

bool TrayHosts::is_host_name(std::string_view bus_name) {
    return bus_name.size() > host_name_prefix.size() && bus_name.starts_with(host_name_prefix);
}

void TrayHosts::name_appeared(std::string_view name) {
    if (is_host_name(name))
        names_.emplace(name);
}

bool TrayHosts::name_left(std::string_view name) {
    const auto found = names_.find(name);
    if (found == names_.end())
        return false;
    names_.erase(found);
    if (!names_.empty())
        return false;
    spoke_ = false;
    return true;
}

void TrayHosts::watcher_spoke() {
    spoke_ = true;
    silent_loss_ = false;
}

bool TrayHosts::answered(std::optional<bool> host_registered) {
    // A host that came back meanwhile speaks for itself.
    if (!names_.empty())
        return false;
    // No answer counts as no host, and leaves silent_loss_ alone.
    if (!host_registered.value_or(false))
        return true;
    if (spoke_)
        return false;
    silent_loss_ = true;
    return true;
}

bool TrayHosts::watcher_believed() const {
    // A returning host name outweighs silent_loss_ without clearing it; only watcher_spoke does
    // that.
    return !(silent_loss_ && names_.empty());
}

}  // namespace corvantis::shell
