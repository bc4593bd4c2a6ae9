/*
 * Checks how a logical window size times the display scale becomes whole pixels: a half rounds up
 * (99.5 gives 100), a side is at least one pixel, and a scale below one counts as one.
 */
#include "shell/gtk/window_placement.hpp"

#include <gtest/gtest.h>

namespace corvantis::shell::gtk {
namespace {

TEST(PhysicalSizeOf, RoundsAsTheResizeDoes) {
    const struct {
        const char* name;
        LogicalSize size;
        int scale;
        PhysicalSize expected;
    } cases[] = {
        // 360 * 1.15 is 413.99999999999994 in doubles: the window gets 414, not 413.
        {"overlay at scale 1.15", {360 * 1.15, 470 * 1.15}, 1, {414, 541}},
        {"overlay at scale 1.3", {360 * 1.3, 470 * 1.3}, 1, {468, 611}},
        {"half a pixel rounds up", {100.5, 99.5}, 1, {101, 100}},
        {"whole logical pixels times a display scale of 2", {360 * 1.15, 470}, 2, {828, 940}},
        {"never below one pixel", {0.2, 0.0}, 1, {1, 1}},
        {"a scale below one counts as one", {360, 470}, 0, {360, 470}},
    };
    // With scale 2, 360 * 1.15 is just under 414, doubles to just under 828, and rounds to 828.
    for (const auto& c : cases) {
        const auto got = physical_size_of(c.size, c.scale);
        EXPECT_EQ(got.width, c.expected.width) << c.name;
        EXPECT_EQ(got.height, c.expected.height) << c.name;
    }
}

}  // namespace
}  // namespace corvantis::shell::gtk
