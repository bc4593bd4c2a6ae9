/*
 * Pins the JSON text made from a CompanionState and the way it reaches the pages. The first tests
 * pass hand-built states to state_snapshot_text and compare text instead of parsed JSON, because
 * member order and number format count. The later ones use a fake shell with a registered
 * Companion: emit_state raises the revision and sends the snapshot as a companion-state event,
 * while get_state returns the current snapshot and leaves the revision alone.
 */
#include "core/snapshot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "core/commands.hpp"
#include "support/fake_shell.hpp"

namespace corvantis::core {
namespace {

// The full snapshot of a default CompanionState, compared byte by byte both directly and through
// get_state. A changed default, a new member or another member order has to be repeated here, and
// reals keep their decimal part, as in 1.0.
constexpr const char* start_snapshot =
    R"({"revision":0,"preferences":{"opacity":0.94,"scale":1.0,"showStats":true,)"
    R"("showBuild":true,"showLogo":true,"autoShow":true,"autoRunes":true,"autoSpells":true,)"
    R"("followChampion":true,"hotkeys":{"toggle":"Ctrl+Shift+O","edit":"Ctrl+Shift+E",)"
    R"("augments":"Ctrl+Shift+A"},"minimizeToTray":false,"closeBehavior":"ask",)"
    R"("championId":222,"queueId":420,"position":"BOTTOM"},"connection":"waiting",)"
    R"("live":null,"client":{"connected":false,"phase":"","queueId":0,"gameMode":"",)"
    R"("mapId":0,"selection":null},"augmentChoices":[],"preview":false,)"
    R"("referencePinned":false,"visible":false,"editing":false,"shortcutError":false,)"
    R"("settingsError":false})";

// The reals cover a whole number, which must be written as 2500.0, and one with many digits. The
// non-finite test searches for the texts of gold and health, so changing them here means changing
// them there.
league::LiveStats sample_live() {
    league::LiveStats live;
    live.riotId = "Ezreal Main#EUW";
    live.championName = "Jinx";
    live.championKey = "Jinx";
    live.position = "BOTTOM";
    live.mapNumber = 11;
    live.level = 12;
    live.kills = 7;
    live.deaths = 2;
    live.assists = 9;
    live.cs = 161;
    live.gold = 2500.0;
    live.vision = 17.25;
    live.gameTime = 912.0339965820312;
    live.gameMode = "CLASSIC";
    live.health = 1043.5;
    live.maxHealth = 1620.0;
    return live;
}

TEST(Snapshot, StartStateHasItsExactBytes) {
    auto text = state_snapshot_text(CompanionState{});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, start_snapshot);
}

TEST(Snapshot, LiveAndSelectionMembersInOrderWithExactNumbers) {
    CompanionState state;
    // The largest unsigned 64-bit value, which would come out wrong if the revision passed through
    // a signed integer or a double.
    state.revision = 18446744073709551615u;
    state.connection = "live";
    state.live = sample_live();
    state.client.connected = true;
    state.client.phase = "ChampSelect";
    state.client.queueId = 2400;
    state.client.gameMode = "KIWI";
    state.client.mapId = 12;
    // A double cannot hold this session id and would turn it into 9007199254740992, so the number
    // has to be written as an integer.
    state.client.selection =
        league::GameContext{157, "MIDDLE", true, true, 9007199254740993u};  // 2^53 + 1
    state.augmentChoices = {"mayhem-12", "mayhem-3"};
    // Set only so that the last check has something to miss: the recording deadline must not
    // appear in the snapshot.
    state.recording_until = support::monotonic_now();
    auto text = state_snapshot_text(state);
    ASSERT_TRUE(text);
    const std::string expected_live =
        R"("live":{"riotId":"Ezreal Main#EUW","championName":"Jinx","championKey":"Jinx",)"
        R"("position":"BOTTOM","mapNumber":11,"level":12,"kills":7,"deaths":2,"assists":9,)"
        R"("cs":161,"gold":2500.0,"vision":17.25,"gameTime":912.0339965820312,)"
        R"("gameMode":"CLASSIC","health":1043.5,"maxHealth":1620.0})";
    const std::string expected_client =
        R"("client":{"connected":true,"phase":"ChampSelect","queueId":2400,"gameMode":"KIWI",)"
        R"("mapId":12,"selection":{"championId":157,"position":"MIDDLE","locked":true,)"
        R"("selected":true,"sessionId":9007199254740993}},"augmentChoices":["mayhem-12",)"
        R"("mayhem-3"])";
    EXPECT_TRUE(text->starts_with(R"({"revision":18446744073709551615,"preferences":)")) << *text;
    // Searching for the joined text also proves that connection, live and client follow one
    // another with nothing between them.
    EXPECT_NE(text->find(R"("connection":"live",)" + expected_live + "," + expected_client),
              std::string::npos)
        << *text;
    EXPECT_EQ(text->find("recording"), std::string::npos) << *text;
}

// JSON has no notation for infinity or NaN, so these values are written as null while the other
// members keep their text.
TEST(Snapshot, NonFiniteRealsAreNullAndTheRestUnchanged) {
    const double values[] = {std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    CompanionState finite;
    finite.live = sample_live();
    const auto reference = *state_snapshot_text(finite);
    for (double value : values) {
        CompanionState state = finite;
        state.live->gold = value;
        state.live->health = value;
        state.preferences.opacity = value;
        auto text = state_snapshot_text(state);
        ASSERT_TRUE(text) << value;
        std::string expected = reference;
        for (auto [from, to] : {std::pair{R"("gold":2500.0)", R"("gold":null)"},
                                std::pair{R"("health":1043.5)", R"("health":null)"},
                                std::pair{R"("opacity":0.94)", R"("opacity":null)"}}) {
            // Each searched text must occur in the reference, because replace throws when find
            // returns npos. The opening quote keeps "health" from matching inside "maxHealth".
            expected.replace(expected.find(from), std::string(from).size(), to);
        }
        EXPECT_EQ(*text, expected) << value;
    }
}

TEST(Snapshot, TextsAreEscaped) {
    CompanionState state;
    state.client.phase = "a\"b\\c\n\x01";
    auto text = state_snapshot_text(state);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(R"("phase":"a\"b\\c\n\u0001")"), std::string::npos) << *text;
}

class EmissionTest : public ::testing::Test {
protected:
    void SetUp() override { shell_.register_state(std::make_shared<Companion>()); }

    // Reads the answer without waiting, so get_state has to reply before dispatch_command returns.
    testing::RecordedReply::Answer get_state() {
        testing::RecordedReply reply;
        auto invocation = testing::make_invocation("get_state", nlohmann::json::object(), reply);
        EXPECT_TRUE(dispatch_command(shell_, invocation));
        return *reply.answer();
    }

    // emit_state takes the bare state and changes its revision, so the caller holds the lock
    // around the call.
    void emit() {
        auto guard = shell_.find_managed_state<Companion>()->lock();
        ASSERT_TRUE(guard);
        emit_state(shell_, **guard);
    }

    static std::uint64_t revision_of(const std::string& snapshot) {
        return nlohmann::json::parse(snapshot).at("revision").get<std::uint64_t>();
    }

    testing::FakeShell shell_;
};

// The revision goes from 0 to 1 to 2 over the two emissions. Both reads in between show 1 and
// match the first event byte for byte, so a page can compare a fetched snapshot with an event by
// revision.
TEST_F(EmissionTest, TwoEmissionsCarryNextRevisionsAndGetStateBetweenSendsNothing) {
    EXPECT_EQ(get_state().text, start_snapshot);
    emit();
    const auto between = get_state();
    const auto again = get_state();
    emit();
    const auto events = shell_.emissions_of("companion-state");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].target, std::nullopt);
    EXPECT_EQ(revision_of(events[0].payload), 1u);
    EXPECT_EQ(revision_of(events[1].payload), 2u);
    EXPECT_EQ(between.kind, shell::Reply::Kind::value);
    EXPECT_EQ(revision_of(between.text), 1u);
    EXPECT_EQ(between.text, again.text);
    EXPECT_EQ(between.text, events[0].payload);
}

// The revision counts attempts to emit, not deliveries: nothing was sent here, yet the next
// snapshot carries 1.
TEST_F(EmissionTest, FailedEmissionStillRaisesTheRevision) {
    shell_.fail("emit");
    emit();
    shell_.clear_failure("emit");
    EXPECT_TRUE(shell_.emissions().empty());
    EXPECT_EQ(revision_of(get_state().text), 1u);
}

}  // namespace
}  // namespace corvantis::core
