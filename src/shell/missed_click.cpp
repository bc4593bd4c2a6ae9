/*
 * Follows one left click at a time: a raw press opens it, a press in an own window marks it
 * received, and the raw release closes it. A new raw press starts over, replacing the old
 * position.
 */
#include "shell/missed_click.hpp"

namespace corvantis::shell {
namespace {

constexpr unsigned left_button = 1;

}  // namespace

void MissedClicks::raw_press(unsigned button, std::optional<CursorPosition> at) {
    if (button != left_button)
        return;
    pressed_at_ = at;
    pending_ = true;
    received_ = false;
}

void MissedClicks::own_press() {
    if (pending_)
        received_ = true;
}

std::optional<CursorPosition> MissedClicks::raw_release(unsigned button) {
    if (button != left_button || !pending_)
        return std::nullopt;
    pending_ = false;
    if (received_)
        return std::nullopt;
    // Also empty when the position could not be read at the press.
    return pressed_at_;
}

}  // namespace corvantis::shell
