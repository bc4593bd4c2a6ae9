#pragma once

// The overlay window and its sizes.

#include <string_view>

#include "shell/shell.hpp"
#include "support/result.hpp"

namespace corvantis::core {

inline constexpr std::string_view sentence_overlay_unavailable = "Overlay is unavailable";

inline constexpr double overlay_width = 360;
inline constexpr double overlay_height = 470;
inline constexpr double overlay_edit_height = 650;

// The label of the overlay window, or "Overlay is unavailable" when there is none.
Result<std::string_view> overlay_window(const shell::Shell& shell);

shell::LogicalSize overlay_size(double scale, bool editing);

}  // namespace corvantis::core
