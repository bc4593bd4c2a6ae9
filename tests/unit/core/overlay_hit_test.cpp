/*
 * Checks how a pointer position becomes the overlay's two answers, hovered and interactive, and
 * what the program does with them. The table tests call hit_test, hit_sleep and
 * missed_click_enters_edit on plain values. The fixture tests run run_hit_tick and
 * handle_missed_click against a fake shell that records window calls and emissions, with the flags
 * and rectangles in shared, locked states. The last fixture covers set_overlay_regions, the
 * command that fills those rectangles.
 */
#include "core/overlay_hit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "core/commands.hpp"
#include "core/companion_state.hpp"
#include "support/fake_shell.hpp"

namespace corvantis::core {
namespace {

using nlohmann::json;

// The card covers x 10 to 310 and y 20 to 420, its lock button x 260 to 284 and y 28 to 52. The
// points in the tests below are picked against these edges.
constexpr Regions card{{10, 20, 300, 400}, {260, 28, 24, 24}};

HitView view_at(double x, double y, OverlayFlags flags = {true, false}) {
    return HitView{flags, card, {x, y}, {0, 0}, 1.0};
}

TEST(HitTest, PageCoordinatesEdgesAndModes) {
    const struct {
        const char* name;
        HitView view;
        HitOutcome expected;
    } cases[] = {
        {"scale 1.5: (1150, 230) at inner (1000, 200) is page (100, 20)",
         {{true, false}, {{100, 20, 1, 1}, {}}, {1150, 230}, {1000, 200}, 1.5},
         {true, false}},
        {"one page pixel left of that point is outside",
         {{true, false}, {{101, 20, 1, 1}, {}}, {1150, 230}, {1000, 200}, 1.5},
         {false, false}},
        {"top-left corner inside", view_at(10, 20), {true, false}},
        {"right and bottom edges inside", view_at(310, 420), {true, false}},
        {"one pixel beyond the right edge", view_at(311, 200), {false, false}},
        {"one pixel below the bottom edge", view_at(100, 421), {false, false}},
        {"over the lock button", view_at(270, 30), {true, true}},
        {"lock button edge", view_at(284, 52), {true, true}},
        {"edit mode is interactive everywhere", view_at(1000, 1000, {true, true}), {false, true}},
        {"hidden: neither hover nor interactive", view_at(270, 30, {false, true}), {false, false}},
        {"a zero-width card is never hovered",
         {{true, false}, {{10, 20, 0, 400}, {10, 20, 0, 5}}, {10, 20}, {0, 0}, 1.0},
         {false, false}},
        {"a zero-height card is never hovered",
         {{true, false}, {{10, 20, 300, 0}, {}}, {10, 20}, {0, 0}, 1.0},
         {false, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hit_test(c.view), c.expected) << c.name;
    }
}

// Only a visible overlay gets the short wait. The second line sets the editing flag on a hidden
// one to show that it does not count, and unknown flags wait as long as hidden ones.
TEST(HitTest, SleepFollowsWhatTheTickRead) {
    EXPECT_EQ(hit_sleep(OverlayFlags{true, false}), std::chrono::milliseconds(32));
    EXPECT_EQ(hit_sleep(OverlayFlags{false, true}), std::chrono::milliseconds(250));
    EXPECT_EQ(hit_sleep(std::nullopt), std::chrono::milliseconds(250));
}

class HitTickTest : public ::testing::Test {
protected:
    // The inner corner at (0, 0) lets the tests give cursor points directly in the card's
    // coordinates, which also relies on the fake window's scale being 1.
    void SetUp() override {
        companion_ = &shell_.register_state(std::make_shared<Companion>());
        regions_ = &shell_.register_state(std::make_shared<HitRegions>());
        **regions_->lock() = card;
        shell_.edit_window("overlay", [](testing::FakeWindow& w) { w.inner = {0, 0}; });
    }
    void flags(bool visible, bool editing) {
        auto guard = companion_->lock();
        (*guard)->visible = visible;
        (*guard)->editing = editing;
    }
    // Lists the recorded switches in order: "true" lets clicks pass through the overlay, "false"
    // makes it take them. A switch that the shell failed is listed too, which the retry test
    // counts on.
    std::vector<std::string> switches() const {
        std::vector<std::string> out;
        for (const auto& call : shell_.calls_of("set_ignore_cursor_events")) {
            out.push_back(call.detail);
        }
        return out;
    }
    std::vector<std::string> hovers() const {
        std::vector<std::string> out;
        for (const auto& e : shell_.emissions_of("overlay-hover")) {
            EXPECT_EQ(e.target, std::optional<std::string>("overlay"));
            out.push_back(e.payload);
        }
        return out;
    }
    // Leaves the lock broken: the exception unwinds while the guard is held, and later readers of
    // that state then fail to get it. Nothing in the fixture repairs it.
    template <class T>
    static void break_lock(T& lock) {
        try {
            auto guard = lock.lock();
            throw std::runtime_error("holder failed");
        } catch (const std::runtime_error&) {
        }
    }

    testing::FakeShell shell_;
    Companion* companion_ = nullptr;
    HitRegions* regions_ = nullptr;
    // Carries what earlier ticks switched and sent, so a later tick can tell a change from a
    // repeat. Each test starts with a fresh one.
    HitMemory memory_;
};

TEST_F(HitTickTest, SwitchesOnlyOnAChangeAndSendsHoverToTheOverlay) {
    flags(true, false);
    shell_.set_cursor({100, 100});
    run_hit_tick(shell_, memory_);
    run_hit_tick(shell_, memory_);
    EXPECT_EQ(switches(), (std::vector<std::string>{"true"}))
        << "the first tick sets it explicitly";
    EXPECT_EQ(hovers(), (std::vector<std::string>{"true"}));

    // On the lock button the overlay must take clicks, so the switch changes. The pointer is still
    // on the card, so no second hover is sent.
    shell_.set_cursor({270, 30});
    run_hit_tick(shell_, memory_);
    EXPECT_EQ(switches(), (std::vector<std::string>{"true", "false"}));

    flags(false, false);
    EXPECT_EQ(run_hit_tick(shell_, memory_)->visible, false);
    EXPECT_EQ(switches(), (std::vector<std::string>{"true", "false", "true"}))
        << "hiding makes the overlay click-through";
    EXPECT_EQ(hovers(), (std::vector<std::string>{"true", "false"}));
}

// Empty regions must not match even a pointer at (0, 0). No "false" hover is sent either, since a
// fresh memory already starts as not hovered.
TEST_F(HitTickTest, BeforeAnyRegionsOnlyEditModeIsInteractive) {
    **regions_->lock() = Regions{};
    flags(true, false);
    shell_.set_cursor({0, 0});
    run_hit_tick(shell_, memory_);
    flags(true, true);
    run_hit_tick(shell_, memory_);
    EXPECT_EQ(switches(), (std::vector<std::string>{"true", "false"}));
    EXPECT_TRUE(hovers().empty());
}

// The planted failure would show up as a missing switch if the tick asked for the cursor. A hidden
// overlay can be decided without it, so the first tick still switches to click-through.
TEST_F(HitTickTest, AHiddenOverlayIsNotHoveredWithoutAskingForTheCursor) {
    flags(false, false);
    shell_.fail("cursor_position");
    run_hit_tick(shell_, memory_);
    run_hit_tick(shell_, memory_);
    EXPECT_EQ(switches(), (std::vector<std::string>{"true"}));
    EXPECT_TRUE(shell_.calls_of("cursor_position").empty());
    EXPECT_TRUE(hovers().empty());
}

// A switch is remembered only once it succeeded. The three ticks are a failure, the retry and a
// quiet one, hence two recorded calls and not three.
TEST_F(HitTickTest, AFailedSwitchIsRetriedNextTick) {
    flags(true, false);
    shell_.fail("set_ignore_cursor_events");
    run_hit_tick(shell_, memory_);
    shell_.clear_failure("set_ignore_cursor_events");
    run_hit_tick(shell_, memory_);
    run_hit_tick(shell_, memory_);
    EXPECT_EQ(switches(), (std::vector<std::string>{"true", "true"}));
}

// Unlike a switch, a hover counts as sent even when emitting fails. The pointer stays where it is,
// so the second tick sends nothing although the shell works again.
TEST_F(HitTickTest, AFailedHoverIsNotResentUntilItChanges) {
    flags(true, false);
    shell_.set_cursor({100, 100});
    shell_.fail("emit_to");
    run_hit_tick(shell_, memory_);
    shell_.clear_failure("emit_to");
    run_hit_tick(shell_, memory_);
    EXPECT_TRUE(shell_.emissions_of("overlay-hover").empty());
}

TEST_F(HitTickTest, MissingPiecesSwitchNothingAndSendNothing) {
    flags(true, false);
    shell_.set_cursor({100, 100});
    shell_.fail("cursor_position");
    // A failed cursor read stops the switch, but the flags are still returned, and hit_sleep takes
    // its wait from them.
    EXPECT_EQ(run_hit_tick(shell_, memory_)->visible, true) << "a shown overlay keeps 32 ms";
    shell_.clear_failure("cursor_position");
    break_lock(*regions_);
    run_hit_tick(shell_, memory_);
    EXPECT_TRUE(switches().empty());
    EXPECT_TRUE(hovers().empty());

    shell_.fail("inner_position");
    flags(false, false);
    run_hit_tick(shell_, memory_);
    EXPECT_TRUE(switches().empty()) << "a hidden overlay still needs its window's place";
    shell_.clear_failure("inner_position");

    break_lock(*companion_);
    EXPECT_EQ(run_hit_tick(shell_, memory_), std::nullopt) << "state unknown";
    EXPECT_EQ(hit_sleep(run_hit_tick(shell_, memory_)), std::chrono::milliseconds(250));
}

// In the first scaled row (1540 - 1000) / 2 = 270 and (260 - 200) / 2 = 30, which is on the lock
// button. The second gives (135, 15), but would give (270, 30) if the division by the scale were
// left out, so it catches exactly that mistake.
TEST(HitTest, OnlyAMissedClickOnTheLockOfTheShownOverlayOutsideEditModeEntersEditMode) {
    const struct {
        const char* name;
        HitView view;
        bool enters;
    } cases[] = {
        {"on the lock button", view_at(270, 30), true},
        {"on the lock button's bottom-right edge", view_at(284, 52), true},
        {"on the card beside the lock button", view_at(250, 30), false},
        {"one pixel beyond the lock button", view_at(285, 30), false},
        {"on the game, away from the card", view_at(1000, 900), false},
        {"in edit mode the lock button leaves it through the page", view_at(270, 30, {true, true}),
         false},
        {"a hidden overlay has no lock button", view_at(270, 30, {false, false}), false},
        {"scale 2 with the page area at (1000, 200): page (270, 30)",
         {{true, false}, card, {1540, 260}, {1000, 200}, 2.0},
         true},
        {"scale 2 with the page area at (1000, 200): page (135, 15)",
         {{true, false}, card, {1270, 230}, {1000, 200}, 2.0},
         false},
        {"before the page sent its regions",
         {{true, false}, Regions{}, {0, 0}, {0, 0}, 1.0},
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(missed_click_enters_edit(c.view), c.enters) << c.name;
    }
}

class MissedClickTest : public HitTickTest {
protected:
    bool editing() { return (*companion_->lock())->editing; }
};

TEST_F(MissedClickTest, OnTheLockButtonEntersEditModeOnceAndElsewhereDoesNothing) {
    flags(true, false);
    // The live cursor is parked far from the card, so a handler that asked for it would fail the
    // check after the second click.
    shell_.set_cursor({1000, 900});
    handle_missed_click(shell_, {100, 100});
    EXPECT_FALSE(editing()) << "on the card's body";
    EXPECT_TRUE(shell_.emissions_of("companion-state").empty());

    handle_missed_click(shell_, {270, 30});
    EXPECT_TRUE(editing()) << "the click's own place counts, not where the pointer is now";
    EXPECT_EQ(shell_.emissions_of("companion-state").size(), 1u);

    handle_missed_click(shell_, {270, 30});
    EXPECT_TRUE(editing()) << "in edit mode a missed click does not leave it";
    EXPECT_EQ(shell_.emissions_of("companion-state").size(), 1u);
}

TEST_F(MissedClickTest, AHiddenOverlayOrUnreadableStateChangesNothing) {
    flags(false, false);
    handle_missed_click(shell_, {270, 30});
    EXPECT_FALSE(editing());

    flags(true, false);
    shell_.fail("inner_position");
    handle_missed_click(shell_, {270, 30});
    EXPECT_FALSE(editing()) << "without the overlay's place the click cannot be placed";
    shell_.clear_failure("inner_position");

    break_lock(*regions_);
    handle_missed_click(shell_, {270, 30});
    EXPECT_FALSE(editing());
    // Broken last because editing() dereferences this lock unchecked. The emission list below
    // covers all the clicks in the test, not just this one.
    break_lock(*companion_);
    handle_missed_click(shell_, {270, 30});
    EXPECT_TRUE(shell_.emissions_of("companion-state").empty());
}

class RegionsCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        regions_ = &shell_.register_state(std::make_shared<HitRegions>());
        shell_.register_state(std::make_shared<Companion>());
    }
    // Runs the command by name, with window as its sender. dispatch_command returns true for
    // refused arguments as well, so true does not mean success. The reply lives only in this
    // function, so the answer has to be there when dispatch_command returns; otherwise the result
    // is empty.
    std::optional<testing::RecordedReply::Answer> call(json arguments, std::string window) {
        testing::RecordedReply reply;
        auto invocation =
            testing::make_invocation("set_overlay_regions", std::move(arguments), reply, window);
        EXPECT_TRUE(dispatch_command(shell_, invocation));
        return reply.answer();
    }
    testing::FakeShell shell_;
    HitRegions* regions_ = nullptr;
};

TEST_F(RegionsCommandTest, BoundsWindowAndReaderTable) {
    using Kind = shell::Reply::Kind;
    const json panel = {{"x", 0}, {"y", 0}, {"width", 300}, {"height", 400}};
    auto object = [&](json lock) { return json{{"regions", {{"panel", panel}, {"lock", lock}}}}; };
    const struct {
        const char* name;
        json arguments;
        const char* window;
        // A value means accepted, a sentence that readable rectangles break the bounds or come
        // from another window, and a refusal that the arguments could not be read as rectangles.
        Kind kind;
        std::string text;
    } cases[] = {
        {"object form", object({{"x", 260}, {"y", 8.5}, {"width", 24}, {"height", 24}}), "overlay",
         Kind::value, "null"},
        {"array form",
         {{"regions", {{0, 0, 300, 400}, {260, 8, 24, 24}}}},
         "overlay",
         Kind::value,
         "null"},
        {"2048 accepted", object({{"x", 2048}, {"y", 0}, {"width", 0}, {"height", 2048}}),
         "overlay", Kind::value, "null"},
        {"negative zero is 0", object({{"x", -0.0}, {"y", 0}, {"width", 1}, {"height", 1}}),
         "overlay", Kind::value, "null"},
        {"2048.5 refused", object({{"x", 2048.5}, {"y", 0}, {"width", 1}, {"height", 1}}),
         "overlay", Kind::sentence, "Invalid overlay bounds"},
        {"-1 refused", object({{"x", 0}, {"y", -1}, {"width", 1}, {"height", 1}}), "overlay",
         Kind::sentence, "Invalid overlay bounds"},
        {"from the main window", object({{"x", 1}, {"y", 1}, {"width", 1}, {"height", 1}}), "main",
         Kind::sentence, "Invalid overlay bounds"},
        {"missing height", object({{"x", 1}, {"y", 1}, {"width", 1}}), "overlay", Kind::refusal,
         "invalid args `regions` for command `set_overlay_regions`: struct Rect: missing field "
         "`height`"},
        {"three numbers",
         {{"regions", {{0, 0, 300}, {260, 8, 24, 24}}}},
         "overlay",
         Kind::refusal,
         "invalid args `regions` for command `set_overlay_regions`: invalid length 3, expected "
         "struct Rect with 4 elements for `panel` in struct Regions"},
        {"one rectangle",
         {{"regions", {{0, 0, 300, 400}}}},
         "overlay",
         Kind::refusal,
         "invalid args `regions` for command `set_overlay_regions`: invalid length 1, expected "
         "struct Regions with 2 elements"},
        {"a text", {{"regions", "panel"}}, "overlay", Kind::refusal, ""},
        {"no regions", json::object(), "overlay", Kind::refusal,
         "command set_overlay_regions missing required key regions"},
    };
    for (const auto& c : cases) {
        **regions_->lock() = Regions{};
        // Both places are emptied before each row, so what an accepted row left behind cannot be
        // mistaken for the work of a refused one.
        shell_.edit_window("overlay", [](auto& window) { window.content_region.clear(); });
        auto answer = call(c.arguments, c.window);
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->kind, c.kind) << c.name << ": " << answer->text;
        if (!c.text.empty()) {
            EXPECT_EQ(answer->text, c.text) << c.name;
        }
        EXPECT_EQ(**regions_->lock() == Regions{}, c.kind != Kind::value) << c.name;
        EXPECT_EQ(shell_.window("overlay").content_region.empty(), c.kind != Kind::value)
            << c.name << ": the overlay's drawn region follows only accepted regions";
    }
    // Eight different numbers show that no two fields are swapped and that the panel is drawn
    // first, the lock button second.
    call({{"regions", {{1, 2, 3, 4}, {5, 6, 7, 8}}}}, "overlay");
    EXPECT_EQ((**regions_->lock()), (Regions{{1, 2, 3, 4}, {5, 6, 7, 8}}));
    const std::vector<shell::LogicalRect> drawn{{1, 2, 3, 4}, {5, 6, 7, 8}};
    EXPECT_EQ(shell_.window("overlay").content_region, drawn) << "the card and its lock button";
}

TEST_F(RegionsCommandTest, NonFiniteNumbersAndABrokenLock) {
    Regions regions{{0, 0, 1, 1}, {0, 0, 1, 1}};
    // JSON text has no infinity or NaN, so this test calls set_overlay_regions directly. NaN needs
    // its own check because every ordered comparison with it is false.
    regions.lock.width = std::numeric_limits<double>::infinity();
    EXPECT_EQ(set_overlay_regions("overlay", *regions_, regions).error(), "Invalid overlay bounds");
    regions.lock.width = std::nan("");
    EXPECT_EQ(set_overlay_regions("overlay", *regions_, regions).error(), "Invalid overlay bounds");
    try {
        auto guard = regions_->lock();
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
    // Empty regions are within the bounds, so this error can only come from the broken lock.
    EXPECT_EQ(set_overlay_regions("overlay", *regions_, {}).error(), "Overlay unavailable");
}

}  // namespace
}  // namespace corvantis::core
