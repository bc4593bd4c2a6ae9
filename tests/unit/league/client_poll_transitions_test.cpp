#include "core/client_poll_transitions.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/client_poll_task.hpp"
#include "support/fake_league_print.hpp"

namespace corvantis::core {
namespace {

using league::ClientStatus;
using league::GameContext;

ClientStatus reading(std::string phase, std::uint32_t queue = 420,
                     std::optional<GameContext> selection = std::nullopt,
                     std::string mode = "CLASSIC", std::uint32_t map = 11) {
    ClientStatus status;
    status.connected = true;
    status.phase = std::move(phase);
    status.queueId = queue;
    status.gameMode = std::move(mode);
    status.mapId = map;
    status.selection = std::move(selection);
    return status;
}

GameContext hovered(std::uint32_t champion, std::uint64_t session = 9) {
    return GameContext{champion, "BOTTOM", false, false, session};
}

GameContext chosen(std::uint32_t champion, std::uint64_t session = 9, bool locked = false) {
    return GameContext{champion, "BOTTOM", locked, true, session};
}

struct Step {
    const char* name;
    ClientStatus reading;
    bool emitted;
    bool pinned;
    bool preview;
    bool augments_kept;
    std::chrono::seconds wait;
};

// Before every step the user has pinned the reference, turned the preview on and chosen an
// augment, so each step shows exactly what that reading releases and clears.
TEST(ClientPollTransitions, FollowTheClientThroughChampionSelect) {
    using std::chrono::seconds;
    const Step steps[] = {
        {"client connects in the lobby", reading("Lobby"), true, true, true, false, seconds(5)},
        {"the same reading again", reading("Lobby"), false, true, true, true, seconds(5)},
        {"entering champion select releases the pin only", reading("ChampSelect"), true, false,
         true, true, seconds(1)},
        {"hovering a champion", reading("ChampSelect", 420, hovered(64)), true, true, true, false,
         seconds(1)},
        {"hovering another champion", reading("ChampSelect", 420, hovered(65)), true, true, true,
         false, seconds(1)},
        {"the first selected champion", reading("ChampSelect", 420, chosen(103)), true, false,
         false, false, seconds(1)},
        {"the same selection locked", reading("ChampSelect", 420, chosen(103, 9, true)), true, true,
         true, true, seconds(1)},
        {"only the game mode changes", reading("ChampSelect", 420, chosen(103, 9, true), "ARAM"),
         true, true, true, true, seconds(1)},
        {"only the map changes", reading("ChampSelect", 420, chosen(103, 9, true), "ARAM", 12),
         true, true, true, true, seconds(1)},
        {"another selected champion", reading("ChampSelect", 420, chosen(7), "ARAM", 12), true,
         false, false, false, seconds(1)},
        {"a new session with the same champion",
         reading("ChampSelect", 420, chosen(7, 10), "ARAM", 12), true, false, false, true,
         seconds(1)},
        {"only the queue changes", reading("ChampSelect", 450, chosen(7, 10), "ARAM", 12), true,
         true, true, false, seconds(1)},
        {"the client closes in champion select", ClientStatus{}, true, true, true, false,
         seconds(5)},
        {"still not connected", ClientStatus{}, false, true, true, true, seconds(5)},
        {"phase in other letter case is no champion select", reading("champselect"), true, true,
         true, false, seconds(5)},
    };

    CompanionState state;
    for (const auto& step : steps) {
        state.referencePinned = true;
        state.preview = true;
        state.augmentChoices = {"mayhem-1"};

        const bool emitted = apply_client_reading(state, step.reading);

        EXPECT_EQ(emitted, step.emitted) << step.name;
        EXPECT_EQ(state.client, step.reading) << step.name;
        EXPECT_EQ(state.referencePinned, step.pinned) << step.name;
        EXPECT_EQ(state.preview, step.preview) << step.name;
        EXPECT_EQ(state.augmentChoices.empty(), !step.augments_kept) << step.name;
        EXPECT_EQ(client_poll_wait(step.reading), step.wait) << step.name;
    }
}

TEST(ReadingsEqual, ComparesEveryFieldAndTheSelection) {
    const ClientStatus base = reading("ChampSelect", 420, chosen(1));
    struct {
        const char* name;
        ClientStatus other;
        bool equal;
    } cases[] = {
        {"same", base, true},
        {"connected",
         [&] {
             auto s = base;
             s.connected = false;
             return s;
         }(),
         false},
        {"phase",
         [&] {
             auto s = base;
             s.phase = "ChampSelecT";
             return s;
         }(),
         false},
        {"game mode",
         [&] {
             auto s = base;
             s.gameMode = "classic";
             return s;
         }(),
         false},
        {"map",
         [&] {
             auto s = base;
             s.mapId = 12;
             return s;
         }(),
         false},
        {"queue",
         [&] {
             auto s = base;
             s.queueId = 450;
             return s;
         }(),
         false},
        {"no selection",
         [&] {
             auto s = base;
             s.selection.reset();
             return s;
         }(),
         false},
        {"position",
         [&] {
             auto s = base;
             s.selection->position = "TOP";
             return s;
         }(),
         false},
        {"locked",
         [&] {
             auto s = base;
             s.selection->locked = true;
             return s;
         }(),
         false},
        {"selected",
         [&] {
             auto s = base;
             s.selection->selected = false;
             return s;
         }(),
         false},
        {"session",
         [&] {
             auto s = base;
             s.selection->sessionId = 1;
             return s;
         }(),
         false},
        {"champion",
         [&] {
             auto s = base;
             s.selection->championId = 2;
             return s;
         }(),
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readings_equal(base, c.other), c.equal) << c.name;
    }
}

}  // namespace
}  // namespace corvantis::core
