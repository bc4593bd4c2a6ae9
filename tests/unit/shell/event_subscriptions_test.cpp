/*
 * Checks how listeners are counted per event: listen gives an id, wants tells whether an event
 * still has a listener, unlisten removes one by id and clear drops them all. Ids stay distinct
 * even across a clear, which is what keeps a late call from an old page from removing a new page's
 * listener.
 */
#include "shell/event_subscriptions.hpp"

#include <gtest/gtest.h>

namespace corvantis::shell {
namespace {

TEST(EventSubscriptions, AnEventIsWantedWhileOneListenerForItStands) {
    EventSubscriptions subscriptions;
    auto first = subscriptions.listen({{"event", "companion-state"}});
    auto second = subscriptions.listen({{"event", "companion-state"}});
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(subscriptions.wants("companion-state"));
    EXPECT_FALSE(subscriptions.wants("overlay-hover"));

    // Two listeners stand for the same event, so removing one must leave it wanted.
    ASSERT_TRUE(subscriptions.unlisten({{"id", *first}}));
    EXPECT_TRUE(subscriptions.wants("companion-state"));
    ASSERT_TRUE(subscriptions.unlisten({{"id", *second}}));
    EXPECT_FALSE(subscriptions.wants("companion-state"));
}

TEST(EventSubscriptions, UnlisteningAnUnknownIdIsNoError) {
    EventSubscriptions subscriptions;
    // The id was never given out, and the extra field does not make the call fail either.
    EXPECT_TRUE(subscriptions.unlisten({{"id", 99}, {"event", "x"}}));
}

TEST(EventSubscriptions, ANewPageStartsWithoutListenersAndOldIdsNeverMatchNewOnes) {
    EventSubscriptions subscriptions;
    auto old_id = subscriptions.listen({{"event", "confirm-close"}});
    ASSERT_TRUE(old_id);
    subscriptions.clear();
    EXPECT_FALSE(subscriptions.wants("confirm-close"));
    auto new_id = subscriptions.listen({{"event", "confirm-close"}});
    ASSERT_TRUE(new_id);
    EXPECT_NE(*old_id, *new_id);
    // Accepted like any unknown id, but the new listener must survive it.
    ASSERT_TRUE(subscriptions.unlisten({{"id", *old_id}}));
    EXPECT_TRUE(subscriptions.wants("confirm-close"));
}

TEST(EventSubscriptions, RefusesArgumentsThatNameNoEventOrId) {
    EventSubscriptions subscriptions;
    struct Case {
        const char* name;
        nlohmann::json arguments;
    } listens[] = {
        {"no event", nlohmann::json::object()},     {"event not a text", {{"event", 3}}},
        {"empty event", {{"event", ""}}},           {"event with a quote", {{"event", "a\"b"}}},
        {"event with a space", {{"event", "a b"}}},
    };
    for (const auto& c : listens)
        EXPECT_FALSE(subscriptions.listen(c.arguments)) << c.name;
    // No listener exists here, yet an unknown whole number would be accepted, so these fail for
    // the form of their id.
    Case unlistens[] = {
        {"no id", nlohmann::json::object()},
        {"negative id", {{"id", -1}}},
        {"id a text", {{"id", "1"}}},
        {"id a real", {{"id", 1.5}}},
    };
    for (const auto& c : unlistens)
        EXPECT_FALSE(subscriptions.unlisten(c.arguments)) << c.name;
}

}  // namespace
}  // namespace corvantis::shell
