/*
 * Checks the rectangles reported for the overlay page and stores them behind a lock for the hit
 * test. A report is taken whole or not at all, so a bad one leaves the earlier regions in place.
 */
#include "core/overlay_regions.hpp"

#include <array>
#include <cmath>
#include <string>

#include "shell/shell.hpp"

namespace corvantis::core {

std::ostream& operator<<(std::ostream& out, const Rect& rect) {
    return out << "[" << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height
               << "]";
}

// Each number is checked alone, not the sums: x = 2000 with width 2000 passes.
bool regions_in_bounds(const Regions& regions) {
    const std::array<double, 8> numbers{
        regions.panel.x, regions.panel.y, regions.panel.width, regions.panel.height,
        regions.lock.x,  regions.lock.y,  regions.lock.width,  regions.lock.height};
    for (double number : numbers) {
        // NaN fails both comparisons; -0.0 >= 0 holds.
        if (!(std::isfinite(number) && number >= 0 && number <= region_limit)) {
            return false;
        }
    }
    return true;
}

Status set_overlay_regions(std::string_view window, HitRegions& hit_regions,
                           const Regions& regions) {
    // A wrong window and a bad number get the same answer, before the lock is touched.
    if (window != shell::overlay_window_label || !regions_in_bounds(regions)) {
        return fail(std::string(sentence_invalid_bounds));
    }
    auto guard = hit_regions.lock();
    if (!guard) {
        return fail(std::string(sentence_regions_unavailable));
    }
    **guard = regions;
    return {};
}

}  // namespace corvantis::core
