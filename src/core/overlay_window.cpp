/*
 * Finds out whether the overlay window exists and computes its size.
 */
#include "core/overlay_window.hpp"

#include <string>

namespace corvantis::core {

Result<std::string_view> overlay_window(const shell::Shell& shell) {
    if (!shell.has_window(shell::overlay_window_label)) {
        return fail(std::string(sentence_overlay_unavailable));
    }
    return shell::overlay_window_label;
}

// Both sides scale: editing at 0.8 gives 288 by 520.
shell::LogicalSize overlay_size(double scale, bool editing) {
    return {overlay_width * scale, (editing ? overlay_edit_height : overlay_height) * scale};
}

}  // namespace corvantis::core
