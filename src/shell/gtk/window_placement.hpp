#pragma once

// How a requested logical size becomes the window's physical size: GTK takes whole logical
// pixels, which the display's integer scale multiplies. Queries answer with the same rounding
// as the resize itself.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "shell/shell.hpp"

namespace corvantis::shell::gtk {

// A logical length as the window system takes it: rounded to whole pixels, at least one.
inline int whole_logical_pixels(double value) {
    return static_cast<int>(std::max(1L, std::lround(value)));
}

inline PhysicalSize physical_size_of(LogicalSize size, int scale) {
    const auto physical = [scale = std::max(1, scale)](double length) {
        return static_cast<std::uint32_t>(whole_logical_pixels(length)) *
               static_cast<std::uint32_t>(scale);
    };
    return {physical(size.width), physical(size.height)};
}

}  // namespace corvantis::shell::gtk
