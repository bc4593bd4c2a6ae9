#pragma once

// Left clicks that none of the program's windows received. While another client holds the
// pointer grab (a game under Wine confining the cursor to its window) the display server sends
// every press to that client, wherever the pointer is. Raw button events reach the program
// whoever receives the press, each ahead of the press itself on the same connection, so a
// click counts as missed when its raw release comes and no press reached a window of ours in
// between.

#include <optional>

#include "shell/shell.hpp"

namespace corvantis::shell {

class MissedClicks {
public:
    // `at`: the pointer's place when the raw press came; none when it could not be read.
    void raw_press(unsigned button, std::optional<CursorPosition> at);
    // A press, of any button, that reached one of the program's windows.
    void own_press();
    // Where the missed click was pressed, once its release comes.
    std::optional<CursorPosition> raw_release(unsigned button);

private:
    std::optional<CursorPosition> pressed_at_;
    bool pending_ = false;
    bool received_ = false;
};

}  // namespace corvantis::shell
