#pragma once

// The default window icon (also the tray icon): the product logo in the accent colour on a
// transparent background, straight (not premultiplied) RGBA, rows top to bottom.

#include <cstdint>
#include <span>

namespace corvantis::config {

inline constexpr std::uint32_t window_icon_width = 32;
inline constexpr std::uint32_t window_icon_height = 32;

std::span<const std::uint8_t> window_icon_rgba();

}  // namespace corvantis::config
