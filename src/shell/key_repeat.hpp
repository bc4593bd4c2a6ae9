#pragma once

// Whether a press of a key that is already down is the display server's auto-repeat of it. With
// detectable auto-repeat a held key repeats its press with no release in between; a press that
// follows a lost release looks the same (Xwayland drops the release when the keyboard focus moves
// while the key is down). The server repeats on a clock: the first repeat once the repeat delay
// has passed since the press, the next ones an interval apart. A press that comes sooner than
// the server could have repeated, or later than it would have, is a new press.

#include <cstdint>

namespace corvantis::shell {

struct RepeatTiming {
    std::uint32_t delay_ms = 660;    // from the press to its first repeat
    std::uint32_t interval_ms = 40;  // between repeats
};

// `since_ms`: the server's time from the key's press, or from its last repeat when
// `after_repeat`.
bool is_auto_repeat(std::uint32_t since_ms, bool after_repeat, RepeatTiming timing);

}  // namespace corvantis::shell
