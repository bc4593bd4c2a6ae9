/*
 * Sets the overlay up as it is outside edit mode and restores its saved position if that still
 * fits. The shell calls run in order and the first failure is answered; a missing or no longer
 * fitting position counts as success and leaves the window where it is.
 */
#include "core/overlay_placement.hpp"

#include "core/overlay_window.hpp"

namespace corvantis::core {

// A rectangle spanning two monitors fits neither. On a 1920-wide monitor at x = 0, a 400-wide one
// fits at x = 1520 but not at 1521.
bool rect_fits_monitor(std::span<const shell::Monitor> monitors, PlacementRect rect) {
    // 64-bit sums: a right or bottom edge cannot overflow.
    const std::int64_t x = rect.x;
    const std::int64_t y = rect.y;
    const std::int64_t right = x + rect.width;
    const std::int64_t bottom = y + rect.height;
    for (const auto& monitor : monitors) {
        const std::int64_t mx = monitor.position.x;
        const std::int64_t my = monitor.position.y;
        if (x >= mx && y >= my && right <= mx + monitor.size.width &&
            bottom <= my + monitor.size.height) {
            return true;
        }
    }
    return false;
}

Status place_overlay(shell::Shell& shell, double scale, std::optional<SavedPosition> saved) {
    auto overlay = overlay_window(shell);
    if (!overlay) {
        return std::unexpected(overlay.error());
    }
    if (auto status = shell.set_ignore_cursor_events(*overlay, true); !status) {
        return status;
    }
    if (auto status = shell.set_size(*overlay, overlay_size(scale, false)); !status) {
        return status;
    }
    if (!saved) {
        return {};
    }
    // Asked after set_size, because the fit depends on the size at this scale.
    auto size = shell.outer_size(*overlay);
    if (!size) {
        return std::unexpected(size.error());
    }
    auto monitors = shell.available_monitors(*overlay);
    if (!monitors) {
        return std::unexpected(monitors.error());
    }
    if (!rect_fits_monitor(*monitors, {saved->x, saved->y, size->width, size->height})) {
        return {};
    }
    return shell.set_position(*overlay, {saved->x, saved->y});
}

}  // namespace corvantis::core
