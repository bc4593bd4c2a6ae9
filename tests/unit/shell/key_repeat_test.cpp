/*
 * Checks how is_auto_repeat tells a key press repeated by the server from one made by the user,
 * judging by the time passed. The first repeat is measured against the delay and later ones
 * against the interval, each with some room for a busy server.
 */
#include "shell/key_repeat.hpp"

#include <gtest/gtest.h>

namespace corvantis::shell {
namespace {

TEST(IsAutoRepeat, TakesOnlyWhatTheServerCouldHaveRepeatedThen) {
    // The delay before the first repeat, then the interval between later ones, in milliseconds.
    constexpr RepeatTiming usual{660, 40};
    // Both ends of the range are covered: with a delay of 660, 600 is too early, 650 and 820 pass,
    // and 2000 is too late. The same 600 is too late for a delay of 250.
    struct Case {
        const char* name;
        std::uint32_t since_ms;
        bool after_repeat;
        RepeatTiming timing;
        bool repeat;
    } cases[] = {
        {"the first repeat, at the delay", 660, false, usual, true},
        {"the first repeat, stamped a little early", 650, false, usual, true},
        {"the first repeat of a busy server", 820, false, usual, true},
        {"a press soon after a lost release", 266, false, usual, false},
        {"the chord pressed twice at once", 30, false, usual, false},
        {"a press just before the server could repeat", 600, false, usual, false},
        {"a press long after a lost release", 2000, false, usual, false},
        {"a later repeat, at the interval", 40, true, usual, true},
        {"a later repeat of a busy server", 150, true, usual, true},
        {"a press long after the last repeat", 1000, true, usual, false},
        {"the user's shorter delay", 250, false, {250, 33}, true},
        {"a press the user's shorter delay rules out", 600, false, {250, 33}, false},
        {"the user's longer delay", 1000, false, {1000, 40}, true},
        {"a press the user's longer delay rules out", 660, false, {1000, 40}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_auto_repeat(c.since_ms, c.after_repeat, c.timing), c.repeat) << c.name;
}

}  // namespace
}  // namespace corvantis::shell
