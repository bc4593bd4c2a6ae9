/*
 * Replays short sequences of mouse events into MissedClicks and compares what the raw releases
 * answer. A sequence mixes raw presses and releases with presses the program received itself. A
 * raw release yields the place of its press only if no own press came between the two. The table
 * test runs its sequences through one helper that turns the answers into text.
 */
#include "shell/missed_click.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvantis::shell {
namespace {

// The defaults describe a left press at 40, 50, so a table row spells out only what differs from
// that.
struct Step {
    enum Kind { raw_press, own_press, raw_release } kind;
    unsigned button = 1;
    // Empty stands for a press whose pointer place could not be read. An own press ignores both
    // the button and the place.
    std::optional<CursorPosition> at = CursorPosition{40, 50};
};

// The pointer place each raw release answered, in order: "x y", or "none".
std::vector<std::string> run(const std::vector<Step>& steps) {
    // A new tracker for each sequence keeps a held press of one case from leaking into the next.
    MissedClicks clicks;
    std::vector<std::string> released;
    for (const auto& step : steps) {
        switch (step.kind) {
            case Step::raw_press:
                clicks.raw_press(step.button, step.at);
                break;
            case Step::own_press:
                clicks.own_press();
                break;
            case Step::raw_release: {
                // Only the button is passed on, so a place given in a release step has no effect
                // and the answer must come from the remembered press.
                const auto at = clicks.raw_release(step.button);
                // Whole numbers make the place comparable as text, such as "40 50".
                released.push_back(at ? std::to_string(static_cast<int>(at->x)) + " " +
                                            std::to_string(static_cast<int>(at->y))
                                      : "none");
                break;
            }
        }
    }
    return released;
}

// An own press counts only after the raw press it belongs to: own, raw, release answers "40 50",
// while raw, own, release answers "none". Buttons are kept apart too, so a right press and release
// during a held left press answer "none" and the left release still answers "40 50".
TEST(MissedClicks, AClickIsMissedOnlyWhenNoPressReachedTheProgramBeforeItsRelease) {
    using S = Step;
    const std::string at = "40 50";
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> released;
    } cases[] = {
        {"another client took the press", {{S::raw_press}, {S::raw_release}}, {at}},
        {"the press reached the program",
         {{S::raw_press}, {S::own_press}, {S::raw_release}},
         {"none"}},
        {"a press before the raw one belongs to an earlier click",
         {{S::own_press}, {S::raw_press}, {S::raw_release}},
         {at}},
        {"the place is the press's, not the release's",
         {{S::raw_press, 1, CursorPosition{7, 9}}, {S::raw_release, 1, CursorPosition{80, 90}}},
         {"7 9"}},
        {"a press whose place could not be read is no click to place",
         {{S::raw_press, 1, std::nullopt}, {S::raw_release}},
         {"none"}},
        {"other buttons are not clicks", {{S::raw_press, 3}, {S::raw_release, 3}}, {"none"}},
        {"a right release does not end a held left press",
         {{S::raw_press}, {S::raw_press, 3}, {S::raw_release, 3}, {S::raw_release}},
         {"none", at}},
        {"a release without its press", {{S::raw_release}}, {"none"}},
        {"one click is answered once",
         {{S::raw_press}, {S::raw_release}, {S::raw_release}},
         {at, "none"}},
        {"a received click does not make the next one received",
         {{S::raw_press}, {S::own_press}, {S::raw_release}, {S::raw_press}, {S::raw_release}},
         {"none", at}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.steps), c.released) << c.name;
    }
}

}  // namespace
}  // namespace corvantis::shell
