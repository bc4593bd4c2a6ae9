/*
 * Exercises the operations on the overlay window: switching edit mode, opening the augment
 * comparison, moving the window back to its first place and setting its visibility. Each takes the
 * Companion lock itself, changes the window and the shared state, and returns either success or a
 * sentence for the user. A companion-state snapshot tells the rest of the program about a change,
 * so the tests count snapshots as well as checking the window and the state. Many cases make one
 * shell call fail to show which steps were already done by then.
 */
#include "core/overlay_control.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/companion_state.hpp"
#include "support/fake_shell.hpp"

namespace corvantis::core {
namespace {

class OverlayControlTest : public ::testing::Test {
protected:
    void SetUp() override { companion_ = &shell_.register_state(std::make_shared<Companion>()); }

    // Releases the lock on return. The operations lock the Companion themselves, so a test must
    // not hold a guard while it calls one.
    void change(const std::function<void(CompanionState&)>& edit) {
        auto guard = companion_->lock();
        edit(**guard);
    }
    CompanionState read() {
        auto guard = companion_->lock();
        return **guard;
    }
    std::size_t snapshots() const { return shell_.emissions_of("companion-state").size(); }
    // Lists the sizes asked for as width x height, in the order of the calls.
    std::vector<std::string> sizes() const {
        std::vector<std::string> out;
        for (const auto& call : shell_.calls_of("set_size")) {
            out.push_back(call.detail);
        }
        return out;
    }

    testing::FakeShell shell_;
    Companion* companion_ = nullptr;
};

TEST_F(OverlayControlTest, EditModeSizesAtScaleOnePointThreeAndShowsTheOverlayBothWays) {
    change([](CompanionState& s) { s.preferences.scale = 1.3; });
    // Edit mode makes the window focusable and lets it receive the mouse. Leaving edit mode
    // reverses both, so that clicks pass through again.
    ASSERT_TRUE(toggle_overlay_edit(shell_, *companion_));
    EXPECT_TRUE(read().editing);
    EXPECT_TRUE(read().visible) << "entering edit mode shows a hidden overlay";
    EXPECT_TRUE(shell_.window("overlay").focusable);
    EXPECT_FALSE(shell_.window("overlay").ignore_cursor);

    ASSERT_TRUE(toggle_overlay_edit(shell_, *companion_));
    EXPECT_FALSE(read().editing);
    EXPECT_TRUE(read().visible) << "leaving edit mode shows it too";
    EXPECT_FALSE(shell_.window("overlay").focusable);
    EXPECT_TRUE(shell_.window("overlay").ignore_cursor);
    // At scale 1.3 the edit size of 360 x 650 becomes 468 x 845. The second size, 468 x 611, is
    // 360 x 470 at the same scale: leaving edit mode changes the height alone.
    EXPECT_EQ(sizes(), (std::vector<std::string>{"468x845", "468x611"}));
    EXPECT_EQ(snapshots(), 2u);
    EXPECT_FALSE(read().settingsError);
    EXPECT_TRUE(std::filesystem::exists(*shell_.roaming_data_folder() / "preferences.json"))
        << "leaving edit mode saves the position";
}

TEST_F(OverlayControlTest, LeavingEditModeWithAnUnwritableFolderStillSucceeds) {
    // Sets the flag directly, so that the toggle below leaves edit mode.
    change([](CompanionState& s) { s.editing = true; });
    shell_.fail("roaming_data_folder");
    ASSERT_TRUE(toggle_overlay_edit(shell_, *companion_));
    // The failed save is noted in the state and not returned, because the overlay itself did
    // change. The single snapshot carries the note.
    EXPECT_TRUE(read().settingsError);
    EXPECT_FALSE(read().editing);
    EXPECT_EQ(snapshots(), 1u);
}

// The order of the steps decides the outcome. The two interaction calls come before editing is
// set, so their failure leaves the state alone and sends nothing. Resizing and showing come after
// it, so editing stays on and one snapshot must report that.
TEST_F(OverlayControlTest, EditFailuresAnswerTheirSentenceAndSnapshotOnlyAfterAChange) {
    const struct {
        const char* name;
        const char* op;
        const char* sentence;
        bool editing_after;
        std::size_t snapshots;
    } cases[] = {
        {"focusable refused", "set_focusable", "Could not change overlay interaction", false, 0},
        {"click-through refused", "set_ignore_cursor_events",
         "Could not change overlay interaction", false, 0},
        {"resize refused", "set_size", "Could not resize overlay", true, 1},
        {"show refused", "show", "Could not change overlay visibility", true, 1},
    };
    for (const auto& c : cases) {
        // A new shell for each case, so that neither a scripted failure nor a snapshot count
        // carries over.
        testing::FakeShell shell;
        auto& companion = shell.register_state(std::make_shared<Companion>());
        shell.fail(c.op);
        auto status = toggle_overlay_edit(shell, companion);
        ASSERT_FALSE(status) << c.name;
        EXPECT_EQ(status.error(), c.sentence) << c.name;
        EXPECT_EQ((*companion.lock())->editing, c.editing_after) << c.name;
        EXPECT_EQ(shell.emissions_of("companion-state").size(), c.snapshots) << c.name;
    }
    testing::FakeShell shell;
    auto& companion = shell.register_state(std::make_shared<Companion>());
    shell.remove_window("overlay");
    EXPECT_EQ(toggle_overlay_edit(shell, companion).error(), "Overlay is unavailable");
}

// The rules apply in order. Pinned, preview or not following: the preferred queue decides.
// Otherwise, in a live match, KIWI is allowed, and another mode is allowed only if the phase is
// InProgress and the client's queue fits. Without a match, a champion select with a selection uses
// the client's queue, and anything else falls back to the preference. The queue that fits in these
// cases is 2400; the two queue fields mostly differ, to show which one was used.
TEST_F(OverlayControlTest, AugmentComparisonDecisionTable) {
    league::LiveStats kiwi;
    kiwi.gameMode = "KIWI";
    league::LiveStats classic;
    classic.gameMode = "CLASSIC";
    const struct {
        const char* name;
        bool follow;
        bool pinned;
        bool preview;
        std::uint32_t preference_queue;
        std::optional<league::LiveStats> live;
        const char* phase;
        std::uint32_t client_queue;
        bool selection;
        bool allowed;
    } cases[] = {
        {"following a KIWI match whatever the preference", true, false, false, 420, kiwi, "", 0,
         false, true},
        {"another mode in a match outside InProgress", true, false, false, 2400, classic, "Lobby",
         2400, false, false},
        {"another mode InProgress takes the client's queue", true, false, false, 420, classic,
         "InProgress", 2400, false, true},
        {"InProgress in another queue", true, false, false, 2400, classic, "InProgress", 420, false,
         false},
        {"pinned uses the preference only", true, true, false, 2400, kiwi, "InProgress", 420, false,
         true},
        {"pinned with another preference", true, true, false, 420, kiwi, "", 0, false, false},
        {"preview uses the preference", true, false, true, 2400, std::nullopt, "ChampSelect", 420,
         true, true},
        {"not following uses the preference", false, false, false, 420, std::nullopt, "ChampSelect",
         2400, true, false},
        {"champion select with a selection", true, false, false, 420, std::nullopt, "ChampSelect",
         2400, true, true},
        {"champion select without a selection falls back", true, false, false, 420, std::nullopt,
         "ChampSelect", 2400, false, false},
        {"no match, no selection: the preference", true, false, false, 2400, std::nullopt, "Lobby",
         420, false, true},
    };
    for (const auto& c : cases) {
        CompanionState s;
        s.preferences.followChampion = c.follow;
        s.preferences.queueId = c.preference_queue;
        s.referencePinned = c.pinned;
        s.preview = c.preview;
        s.live = c.live;
        s.client.phase = c.phase;
        s.client.queueId = c.client_queue;
        if (c.selection) {
            // An empty context is enough, because the rule asks whether there is a selection and
            // not what it holds.
            s.client.selection = league::GameContext{};
        }
        EXPECT_EQ(augment_comparison_allowed(s), c.allowed) << c.name;
    }
}

// The check comes before the first window call, so a refusal leaves the overlay as it was and
// sends no snapshot.
TEST_F(OverlayControlTest, OpenAugmentsRefusedChangesNothing) {
    change([](CompanionState& s) { s.preferences.queueId = 420; });
    auto status = open_augment_comparison(shell_, *companion_);
    EXPECT_EQ(status.error(), "Select ARAM Mayhem to compare augments");
    EXPECT_TRUE(shell_.calls_of("set_focusable").empty());
    EXPECT_EQ(snapshots(), 0u);
}

TEST_F(OverlayControlTest, OpenAugmentsEntersEditModeFocusedAndStaysThere) {
    change([](CompanionState& s) { s.preferences.queueId = 2400; });
    ASSERT_TRUE(open_augment_comparison(shell_, *companion_));
    // Unlike the toggle, a second call stays in edit mode. It applies the size again and sends
    // another snapshot.
    ASSERT_TRUE(open_augment_comparison(shell_, *companion_));
    EXPECT_TRUE(read().editing);
    EXPECT_TRUE(read().visible);
    EXPECT_TRUE(shell_.window("overlay").focused);
    EXPECT_EQ(sizes(), (std::vector<std::string>{"360x650", "360x650"}));
    EXPECT_EQ(snapshots(), 2u);
}

// Here resizing comes before editing is set, so a refused resize sends nothing, whereas the same
// failure in the toggle sends one snapshot. Once editing is set, a refused show or focus still has
// to report it.
TEST_F(OverlayControlTest, OpenAugmentsFailuresBeforeAndAfterAChange) {
    const struct {
        const char* name;
        const char* op;
        const char* sentence;
        std::size_t snapshots;
    } cases[] = {
        {"focusable refused", "set_focusable", "Could not open augment comparison", 0},
        {"resize refused", "set_size", "Could not resize overlay", 0},
        {"show refused after editing was set", "show", "Could not change overlay visibility", 1},
        {"focus refused", "set_focus", "Could not focus augment comparison", 1},
    };
    for (const auto& c : cases) {
        testing::FakeShell shell;
        auto& companion = shell.register_state(std::make_shared<Companion>());
        (*companion.lock())->preferences.queueId = 2400;
        shell.fail(c.op);
        auto status = open_augment_comparison(shell, companion);
        ASSERT_FALSE(status) << c.name;
        EXPECT_EQ(status.error(), c.sentence) << c.name;
        EXPECT_EQ(shell.emissions_of("companion-state").size(), c.snapshots) << c.name;
    }
}

TEST_F(OverlayControlTest, ResetMovesOntoTheMainWindowsMonitorElseThePrimary) {
    // The target is the monitor's origin plus 32 and 100, so 1920 + 32 gives 1952.
    shell::Monitor second{"HDMI-1", {1920, 0}, {2560, 1440}, 1.0};
    shell_.edit_window("main", [&](testing::FakeWindow& w) { w.current_monitor = second; });
    ASSERT_TRUE(reset_overlay(shell_, *companion_));
    EXPECT_EQ(shell_.window("overlay").outer, (shell::PhysicalPosition{1952, 100}));
    EXPECT_EQ(snapshots(), 1u);
    EXPECT_TRUE(std::filesystem::exists(*shell_.roaming_data_folder() / "preferences.json"));

    shell_.edit_window("main", [](testing::FakeWindow& w) { w.current_monitor.reset(); });
    // The main window now has no monitor, so the primary one is used. It is the entry at index 1,
    // which shows that the first in the list is not simply taken.
    shell_.set_monitors({{"DP-1", {0, 0}, {1920, 1080}, 1.0}, second}, 1);
    ASSERT_TRUE(reset_overlay(shell_, *companion_));
    EXPECT_EQ(shell_.window("overlay").outer, (shell::PhysicalPosition{1952, 100}));

    // A failed query counts the same as no monitor. The origin may be negative: -1280 + 32 gives
    // -1248.
    shell_.fail("current_monitor", "main");
    shell_.set_monitors({{"DP-1", {-1280, 0}, {1280, 1024}, 1.0}}, 0);
    ASSERT_TRUE(reset_overlay(shell_, *companion_));
    EXPECT_EQ(shell_.window("overlay").outer, (shell::PhysicalPosition{-1248, 100}));

    // At scale 2 the configured first place, 32 x 100 logical pixels, is 64 x 200 physical
    // ones: reset goes to the same spot.
    shell_.set_monitors({{"eDP-1", {0, 0}, {3840, 2160}, 2.0}}, 0);
    // The main window still gives no monitor, so this uses the primary one too.
    ASSERT_TRUE(reset_overlay(shell_, *companion_));
    EXPECT_EQ(shell_.window("overlay").outer, (shell::PhysicalPosition{64, 200}));
}

// None of these failures sends a snapshot. In the last case the window has already moved and stays
// moved, and the caller gets the error.
TEST_F(OverlayControlTest, ResetFailures) {
    const struct {
        const char* name;
        std::function<void(testing::FakeShell&)> script;
        const char* sentence;
        bool moved;
    } cases[] = {
        {"no overlay", [](testing::FakeShell& s) { s.remove_window("overlay"); },
         "Overlay is unavailable", false},
        {"no primary monitor", [](testing::FakeShell& s) { s.set_monitors({}, std::nullopt); },
         "Display is unavailable", false},
        {"primary query fails", [](testing::FakeShell& s) { s.fail("primary_monitor"); },
         "Display is unavailable", false},
        {"move refused", [](testing::FakeShell& s) { s.fail("set_position"); },
         "Could not move overlay", false},
        {"store fails after the move", [](testing::FakeShell& s) { s.fail("roaming_data_folder"); },
         "Settings directory is unavailable", true},
    };
    for (const auto& c : cases) {
        testing::FakeShell shell;
        auto& companion = shell.register_state(std::make_shared<Companion>());
        c.script(shell);
        auto status = reset_overlay(shell, companion);
        ASSERT_FALSE(status) << c.name;
        EXPECT_EQ(status.error(), c.sentence) << c.name;
        EXPECT_EQ(shell.emissions_of("companion-state").size(), 0u) << c.name;
        if (c.moved) {
            EXPECT_EQ(shell.window("overlay").outer, (shell::PhysicalPosition{32, 100})) << c.name;
            // Here the failed save is returned as the error and not noted in the state, the
            // opposite of leaving edit mode.
            EXPECT_FALSE((*companion.lock())->settingsError) << c.name;
        }
    }
}

// There is no shortcut for an overlay that is already visible: each successful call sends the
// state again.
TEST_F(OverlayControlTest, ShowingAShownOverlaySendsTheSnapshotAgain) {
    ASSERT_TRUE(set_overlay_visibility(shell_, *companion_, true));
    ASSERT_TRUE(set_overlay_visibility(shell_, *companion_, true));
    EXPECT_EQ(snapshots(), 2u);
}

}  // namespace
}  // namespace corvantis::core
