/*
 * Runs the start-up step, setup_companion, against a fake shell and checks what it leaves behind:
 * shared states, overlay size and place, shortcuts, tray icon and the running hit test. A
 * preferences file, if a test wants one, must be written before the step, because that is when it
 * is read. The result is then looked at through the shell's records or through the get_state
 * command. Tables that need several starts build a new Harness for each row, since one start
 * registers states that stay in its shell. A separate table covers the geometry rule that decides
 * whether a saved position is used.
 */
#include "core/setup.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "core/commands.hpp"
#include "core/companion_state.hpp"
#include "core/overlay_placement.hpp"
#include "core/overlay_regions.hpp"
#include "core/shared_states.hpp"
#include "core/snapshot.hpp"
#include "support/fake_shell.hpp"
#include "support/runtime.hpp"

namespace corvantis::core {
namespace {

namespace fs = std::filesystem;

// Positions are signed and sizes unsigned, so a table can put a monitor left of or above the
// origin and give it a size up to the 32-bit limit.
shell::Monitor monitor(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h) {
    return shell::Monitor{"m", {x, y}, {w, h}, 1.0};
}

// The rectangle must lie wholly within one monitor, with touching edges allowed: 1560 + 360 = 1920
// fits and 1561 + 360 does not. Being covered by two monitors together is not enough, as the row
// at 1800, 300 shows.
TEST(RectFitsMonitor, Table) {
    // A 1920x1080 monitor and a 2560x1440 one to its right, 200 px lower.
    const std::vector<shell::Monitor> two = {monitor(0, 0, 1920, 1080),
                                             monitor(1920, 200, 2560, 1440)};
    const struct {
        const char* name;
        std::vector<shell::Monitor> monitors;
        PlacementRect rect;
        bool fits;
    } cases[] = {
        {"exact top-left corner", two, {0, 0, 360, 470}, true},
        {"right edge on the monitor's right edge", two, {1560, 10, 360, 470}, true},
        {"bottom edge on the monitor's bottom edge (over the taskbar)",
         two,
         {10, 610, 360, 470},
         true},
        {"one pixel past the right edge", two, {1561, 10, 360, 470}, false},
        {"one pixel past the bottom edge", two, {10, 611, 360, 470}, false},
        {"overlapping both monitors", two, {1800, 300, 360, 470}, false},
        {"wholly inside the second monitor", two, {1920, 200, 360, 470}, true},
        {"above the second monitor's top", two, {2000, 199, 360, 470}, false},
        {"left of every monitor", two, {-1, 0, 360, 470}, false},
        {"negative monitor", {monitor(-1920, -1080, 1920, 1080)}, {-1920, -1080, 1920, 1080}, true},
        {"no monitors", {}, {0, 0, 1, 1}, false},
        {"sums past 32 bits",
         {monitor(0, 0, 4294967295u, 4294967295u)},
         {2147483647, 2147483647, 4294967295u, 4294967295u},
         false},
        {"size larger than the monitor", two, {0, 0, 1921, 10}, false},
    };
    // The row with sums past 32 bits needs wider arithmetic: 2147483647 + 4294967295 is
    // 6442450942, which would wrap to 2147483646 in 32 bits and seem to lie inside the monitor.
    for (const auto& c : cases) {
        EXPECT_EQ(rect_fits_monitor(c.monitors, c.rect), c.fits) << c.name;
    }
}

// A shell with a runtime of its own. The runtime goes first: the tasks that the setup step
// starts hold the shell.
struct Harness {
    // The shell must know its runtime before setup_companion runs, as that step starts a task on
    // it. The two monitors meet at x = 1920 with level tops, and the saved positions in the tests
    // are chosen around that edge.
    Harness() {
        shell.use_runtime(runtime);
        shell.set_monitors({monitor(0, 0, 1920, 1080), monitor(1920, 0, 2560, 1440)});
    }

    fs::path file() const { return *shell.roaming_data_folder() / "preferences.json"; }

    // Creates the folder first, since the file is written before any start has run. Binary mode
    // keeps the bytes exact, and the temporary stream closes at the end of the statement, so the
    // file is complete on return.
    void put(const std::string& bytes) const {
        fs::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << bytes;
    }

    testing::FakeShell shell;
    support::Runtime runtime{1};
};

// Forwards to one Harness for the tests that need a single start.
class SetupTest : public ::testing::Test {
protected:
    fs::path file() const { return harness_.file(); }
    void put(const std::string& bytes) const { harness_.put(bytes); }

    // Goes through the command as the page would. The reply is read right after dispatch, so this
    // relies on get_state answering before dispatch_command returns, and on a start that has
    // already registered the companion.
    std::string get_state() {
        testing::RecordedReply reply;
        auto invocation = testing::make_invocation("get_state", nlohmann::json::object(), reply);
        dispatch_command(shell_, invocation);
        return reply.answer()->text;
    }

    nlohmann::json snapshot() { return nlohmann::json::parse(get_state()); }

    Harness harness_;
    // Bound to a member of harness_, so it must stay declared after it: members are initialized in
    // the order of declaration.
    testing::FakeShell& shell_ = harness_.shell;
};

// A missing file is not an error: the flags stay false, the revision stays 0 and no file is
// created. The overlay stays hidden at 1500, 80, the place the fake gives it, because without a
// saved position nothing moves it.
TEST_F(SetupTest, NoFileGivesDefaultsAndWritesNothing) {
    ASSERT_TRUE(setup_companion(shell_));
    // The start state's bytes are pinned by the snapshot tests.
    EXPECT_EQ(get_state(), *state_snapshot_text(CompanionState{}));
    const auto state = snapshot();
    EXPECT_EQ(state["revision"], 0);
    EXPECT_EQ(state["settingsError"], false);
    EXPECT_EQ(state["shortcutError"], false);
    EXPECT_EQ(state["preferences"]["opacity"], 0.94);
    EXPECT_FALSE(fs::exists(file()));
    const auto overlay = shell_.window("overlay");
    EXPECT_TRUE(overlay.ignore_cursor);
    EXPECT_FALSE(overlay.visible);
    EXPECT_EQ(overlay.size, (shell::LogicalSize{360, 470}));
    EXPECT_EQ(overlay.outer, (shell::PhysicalPosition{1500, 80})) << "moved without a saved place";
    EXPECT_TRUE(shell_.emissions().empty());
    EXPECT_EQ(shell_.registered_shortcuts().size(), 3u);
}

TEST_F(SetupTest, SharedStatesAreAllRegistered) {
    ASSERT_TRUE(setup_companion(shell_));
    EXPECT_NE(shell_.find_managed_state<UpdateGate>(), nullptr);
    EXPECT_NE(shell_.find_managed_state<ReferenceStore>(), nullptr);
    EXPECT_NE(shell_.find_managed_state<ImportSlot>(), nullptr);
    // Asserted rather than expected, since the next line dereferences the pointer.
    ASSERT_NE(shell_.find_managed_state<HitRegions>(), nullptr);
    EXPECT_EQ(**shell_.find_managed_state<HitRegions>()->lock(), Regions{});
    EXPECT_NE(shell_.find_managed_state<Companion>(), nullptr);
}

TEST_F(SetupTest, StartsTheHitTestOnTheRuntime) {
    ASSERT_TRUE(setup_companion(shell_));
    // The setup step makes the same call itself on the main thread. Only a call from another
    // thread proves that the task is running.
    const auto from_worker = [this] {
        for (const auto& call : shell_.calls_of("set_ignore_cursor_events")) {
            if (!call.on_main) {
                return true;
            }
        }
        return false;
    };
    // The task runs at its own pace, so the test polls every 10 ms and stops at the first match.
    // The ten seconds are only a bound for the failing case.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!from_worker() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(from_worker()) << "the first tick sets click-through explicitly";
    EXPECT_TRUE(shell_.window("overlay").ignore_cursor);
}

// One value out of range refuses the whole file. The scale of 1.3 is dropped with it, and so is
// the position 10, 10, which would have fitted on the first monitor.
TEST_F(SetupTest, RefusedFileGivesDefaultsAndStaysUntouched) {
    const std::string refused = R"({"preferences":{"opacity":0.5,"scale":1.3},"position":[10,10]})";
    put(refused);
    ASSERT_TRUE(setup_companion(shell_));
    const auto state = snapshot();
    EXPECT_EQ(state["settingsError"], true);
    EXPECT_EQ(state["preferences"]["scale"], 1.0);
    EXPECT_EQ(shell_.window("overlay").outer, (shell::PhysicalPosition{1500, 80}));
    // Compares bytes rather than parsed values, so even a rewrite with the same content would be
    // noticed.
    std::ifstream in(file(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), refused);
}

// The overlay is 360 by 470 here. At x = 1560 its right edge is exactly 1920 and it fits; at 1700
// it reaches 2060 and lies over both monitors. A position that does not fit is ignored, which
// leaves the overlay at 1500, 80 without failing the start.
TEST_F(SetupTest, SavedPositionIsRestoredOnlyWhenItFits) {
    const struct {
        const char* name;
        const char* file;
        shell::PhysicalPosition expected;
    } cases[] = {
        {"exact corner of the second monitor", R"({"position":[1920,0]})", {1920, 0}},
        {"right edge on the first monitor's edge", R"({"position":[1560,500]})", {1560, 500}},
        {"over both monitors", R"({"position":[1700,100]})", {1500, 80}},
        {"below every monitor", R"({"position":[100,1400]})", {1500, 80}},
    };
    for (const auto& c : cases) {
        Harness harness;
        harness.put(c.file);
        ASSERT_TRUE(setup_companion(harness.shell)) << c.name;
        EXPECT_EQ(harness.shell.window("overlay").outer, c.expected) << c.name;
    }
}

TEST_F(SetupTest, StepsReachTheShellInOrder) {
    // A saved position that fits, so the outer size, the monitors and the move are asked too.
    put(R"({"preferences":{"scale":1.3},"position":[100,200]})");
    // Filled at the moment of each registration, because a look after the start could not tell
    // whether the companion was there in time.
    std::vector<bool> companion_at_shortcut;
    shell_.observe_calls([&](const testing::FakeCall& call) {
        if (call.op == "register_shortcut") {
            companion_at_shortcut.push_back(shell_.find_managed_state<Companion>() != nullptr);
        }
    });
    ASSERT_TRUE(setup_companion(shell_));
    // The callback refers to locals of this test, and the hit-test task may go on calling the
    // shell, so it is detached before those locals go away.
    shell_.observe_calls(nullptr);

    // Calls outside this set, such as those for the tray, are left out, so their place in the
    // order is not fixed by this test.
    const std::set<std::string> watched = {
        "set_ignore_cursor_events", "set_size",     "outer_size",
        "available_monitors",       "set_position", "register_shortcut"};
    std::vector<testing::FakeCall> seen;
    for (auto call : shell_.calls()) {
        // The hit-test task started by the setup switches click-through from a worker.
        if (watched.contains(call.op) && call.on_main) {
            call.detail.clear();
            if (call.op == "register_shortcut") {
                // The three share their modifiers; the key tells them apart.
                call.target = call.target.substr(call.target.rfind('+') + 1);
            }
            seen.push_back(std::move(call));
        }
    }
    // Sizing has to come before the outer size is asked, because the fit is judged with the scaled
    // overlay. At scale 1.3 it measures 468 by 611, so from 100, 200 it reaches 568, 811 and stays
    // on the first monitor.
    const std::vector<testing::FakeCall> expected = {
        {"set_ignore_cursor_events", "overlay", ""},
        {"set_size", "overlay", ""},
        {"outer_size", "overlay", ""},
        {"available_monitors", "overlay", ""},
        {"set_position", "overlay", ""},
        {"register_shortcut", "O", ""},
        {"register_shortcut", "E", ""},
        {"register_shortcut", "A", ""},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(companion_at_shortcut, (std::vector<bool>{true, true, true}))
        << "Companion is registered before the shortcuts";
    EXPECT_EQ(shell_.window("overlay").outer, (shell::PhysicalPosition{100, 200}));
}

// The base of 360 by 470 times 1.3 gives 468 by 611.
TEST_F(SetupTest, OverlayIsSizedByTheScale) {
    put(R"({"preferences":{"scale":1.3}})");
    ASSERT_TRUE(setup_companion(shell_));
    EXPECT_EQ(shell_.window("overlay").size, (shell::LogicalSize{468, 611}));
}

// The second of three registrations fails, yet the third is still tried. The start succeeds and
// the failure shows only in shortcutError.
TEST_F(SetupTest, ShortcutHeldByAnotherProgramLeavesTheOtherTwo) {
    shell_.hold_by_other_program("Ctrl+Shift+E");
    ASSERT_TRUE(setup_companion(shell_));
    EXPECT_EQ(snapshot()["shortcutError"], true);
    const auto registered = shell_.registered_shortcuts();
    EXPECT_EQ(registered.size(), 2u);
    EXPECT_EQ(shell_.calls_of("register_shortcut").size(), 3u);
    for (const char* text : {"Ctrl+Shift+O", "Ctrl+Shift+A"}) {
        EXPECT_TRUE(shell_.is_shortcut_registered(*shell_.parse_shortcut(text))) << text;
    }
}

TEST_F(SetupTest, UnparsableStoredHotkeysRegisterNothing) {
    // The text is refused at parsing, unlike a combination held elsewhere. One text that cannot be
    // parsed keeps all three from being registered, and shortcutError stays false, whereas a held
    // one sets it and costs only itself.
    shell_.refuse_shortcut_text("Ctrl+Shift+A");
    ASSERT_TRUE(setup_companion(shell_));
    // The file's defaults were refused by the same facility, so no shortcut is registered.
    EXPECT_TRUE(shell_.registered_shortcuts().empty());
    EXPECT_EQ(snapshot()["shortcutError"], false);
}

// The icon is created at each start, even when it stays hidden; the preferences decide only
// whether it is shown.
TEST_F(SetupTest, TrayIsBuiltAndShownOnlyWhenWanted) {
    const struct {
        const char* name;
        const char* file;
        bool visible;
    } cases[] = {
        {"defaults", "{}", false},
        {"minimize to tray", R"({"preferences":{"minimizeToTray":true}})", true},
        {"close to tray", R"({"preferences":{"closeBehavior":"tray"}})", true},
    };
    for (const auto& c : cases) {
        Harness harness;
        harness.put(c.file);
        auto& shell = harness.shell;
        ASSERT_TRUE(setup_companion(shell)) << c.name;
        const auto trays = shell.trays();
        ASSERT_EQ(trays.size(), 1u) << c.name;
        EXPECT_EQ(trays[0].id, "companion");
        EXPECT_EQ(trays[0].tooltip, "Corvantis");
        EXPECT_FALSE(trays[0].menu_on_left_click);
        // Stops here if the count is wrong, since the lines below index into the list.
        ASSERT_EQ(trays[0].items.size(), 3u);
        EXPECT_EQ(trays[0].items[0].text, "Open Corvantis");
        EXPECT_EQ(trays[0].items[1].id, "overlay");
        EXPECT_EQ(trays[0].items[2].text, "Quit Corvantis");
        EXPECT_EQ(shell.tray_visible("companion"), c.visible) << c.name;
    }
}

TEST_F(SetupTest, AnIconThatCannotBeShownDoesNotFailTheStart) {
    for (const char* file : {R"({"preferences":{"closeBehavior":"tray"}})",
                             R"({"preferences":{"minimizeToTray":true}})"}) {
        Harness harness;
        harness.put(file);
        harness.shell.fail("set_tray_visible", "companion", "No system tray is available");
        ASSERT_TRUE(setup_companion(harness.shell)) << file;
        EXPECT_EQ(harness.shell.tray_visible("companion"), false) << file;
        // The one attempt shows that the failure was really met, and that it is not repeated.
        EXPECT_EQ(harness.shell.calls_of("set_tray_visible").size(), 1u) << file;
    }
}

// Each row makes one call fail and expects its error to come back unchanged. Asking the outer
// size, listing the monitors and moving happen only with a saved position, so those rows store 0,
// 0. It also has to fit, or the move would not be tried and its row would see a successful start.
TEST_F(SetupTest, FailingStepsFailTheStart) {
    const struct {
        const char* name;
        const char* op;
        const char* target;
        const char* file;
        std::string error;
    } cases[] = {
        {"no roaming folder", "roaming_data_folder", "", "{}", "refused by fake"},
        {"click-through refused", "set_ignore_cursor_events", "overlay", "{}", "refused by fake"},
        {"size refused", "set_size", "overlay", "{}", "refused by fake"},
        {"outer size unanswered", "outer_size", "overlay", R"({"position":[0,0]})",
         "refused by fake"},
        {"monitor list unanswered", "available_monitors", "overlay", R"({"position":[0,0]})",
         "refused by fake"},
        {"move refused", "set_position", "overlay", R"({"position":[0,0]})", "refused by fake"},
        {"tray refused", "create_tray", "", "{}", "refused by fake"},
    };
    for (const auto& c : cases) {
        Harness harness;
        // The file goes first: put asks the shell for the roaming folder, which the first row
        // makes fail on the next line.
        harness.put(c.file);
        harness.shell.fail(c.op, c.target);
        auto status = setup_companion(harness.shell);
        ASSERT_FALSE(status) << c.name;
        EXPECT_EQ(status.error(), c.error) << c.name;
    }
    Harness no_overlay;
    // A missing window has its own sentence, unlike the rows above, where the shell's error is
    // passed on.
    no_overlay.shell.remove_window("overlay");
    EXPECT_EQ(setup_companion(no_overlay.shell).error(), "Overlay is unavailable");
}

}  // namespace
}  // namespace corvantis::core
