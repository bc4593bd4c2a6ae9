/*
 * Checks that held events are handed over once, with one payload per event name, and that taking
 * them leaves nothing behind.
 */
#include "shell/held_events.hpp"

#include <gtest/gtest.h>

namespace corvantis::shell {
namespace {

using Events = std::vector<HeldEvents::Event>;

TEST(HeldEvents, OnlyTheLatestOfEachEventIsHandedOverInTheOrderHeld) {
    struct Case {
        const char* name;
        Events held;
        Events handed;
    };
    // In the last case "companion-state" is held, then "other", then "companion-state" again: the
    // old entry is dropped and the new one goes to the end, so "other" comes out first.
    const Case cases[] = {
        {"nothing held", {}, {}},
        {"one event",
         {{"companion-state", "{\"revision\":1}"}},
         {{"companion-state", "{\"revision\":1}"}}},
        {"a later payload replaces the earlier",
         {{"companion-state", "{\"revision\":1}"}, {"companion-state", "{\"revision\":2}"}},
         {{"companion-state", "{\"revision\":2}"}}},
        {"the replaced event goes after the others",
         {{"companion-state", "1"}, {"other", "a"}, {"companion-state", "2"}},
         {{"other", "a"}, {"companion-state", "2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldEvents held;
        for (const auto& [event, payload] : c.held)
            held.hold(event, payload);
        EXPECT_EQ(held.empty(), c.handed.empty());
        EXPECT_EQ(held.take(), c.handed);
        EXPECT_TRUE(held.empty());
        // A second take gives an empty list, so no event is delivered twice.
        EXPECT_EQ(held.take(), Events{});
    }
}

}  // namespace
}  // namespace corvantis::shell
