#pragma once

// Where the overlay goes at start: click-through, sized, and back at its saved place when that
// lies wholly inside a monitor.

#include <cstdint>
#include <optional>
#include <span>

#include "core/preferences.hpp"
#include "shell/shell.hpp"
#include "support/result.hpp"

namespace corvantis::core {

struct PlacementRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// True when the rectangle lies wholly inside the whole area of some monitor (edges inside).
bool rect_fits_monitor(std::span<const shell::Monitor> monitors, PlacementRect rect);

Status place_overlay(shell::Shell& shell, double scale, std::optional<SavedPosition> saved);

}  // namespace corvantis::core
