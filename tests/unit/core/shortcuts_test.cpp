/*
 * Runs the shortcut code against a fake shell that records calls. The first group starts with the
 * default shortcuts registered and checks what a change of texts registers, unregisters or leaves
 * alone. A table test then maps a press to an action, depending on the recording deadline held in
 * Companion. The last groups send presses through handle_shortcut, which finds Companion through
 * the shell, and look at the overlay window, the state and the recorded calls.
 */
#include "core/shortcuts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/overlay_control.hpp"
#include "core/state_commands.hpp"
#include "support/fake_shell.hpp"

namespace corvantis::core {
namespace {

// Each test begins with the default shortcuts registered and an empty call record, so the counts
// cover only the call under test.
class ReregisterTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto defaults = parse_hotkeys(shell_, Hotkeys{});
        ASSERT_TRUE(defaults);
        for (const auto& shortcut : *defaults) {
            ASSERT_TRUE(shell_.register_shortcut(shortcut));
        }
        // The registrations made above would otherwise be counted, and a test that expects one
        // register_shortcut call would see four.
        shell_.clear_records();
    }

    // The parse result is dereferenced unchecked, so text must be one that the shell can parse.
    bool registered(const std::string& text) const {
        return shell_.is_shortcut_registered(*shell_.parse_shortcut(text));
    }

    std::size_t count(const std::string& op) const { return shell_.calls_of(op).size(); }

    testing::FakeShell shell_;
};

TEST_F(ReregisterTest, SameTextsRegisterAndUnregisterNothing) {
    ASSERT_TRUE(reregister_shortcuts(shell_, Hotkeys{}, Hotkeys{}));
    EXPECT_EQ(count("register_shortcut"), 0u);
    EXPECT_EQ(count("unregister_shortcut"), 0u);
}

// Only edit differs between the two sets, so one registration and one removal are expected.
// Replacing the whole set would give three of each.
TEST_F(ReregisterTest, MovedShortcutReplacesOnlyTheChangedOne) {
    Hotkeys moved;
    moved.edit = "Alt+E";
    ASSERT_TRUE(reregister_shortcuts(shell_, Hotkeys{}, moved));
    EXPECT_TRUE(registered("Alt+E"));
    EXPECT_FALSE(registered("Ctrl+Shift+E"));
    EXPECT_TRUE(registered("Ctrl+Shift+O"));
    EXPECT_TRUE(registered("Ctrl+Shift+A"));
    EXPECT_EQ(count("register_shortcut"), 1u);
    EXPECT_EQ(count("unregister_shortcut"), 1u);
}

// Alt+O is free but Alt+A is taken, so the call can register one shortcut before it meets the
// failure. Whatever it registered by then has to be removed again.
TEST_F(ReregisterTest, ShortcutHeldElsewhereLeavesThePreviousOnesUnchanged) {
    shell_.hold_by_other_program("Alt+A");
    // The members are given in the order toggle, edit, augments. Edit keeps its default text, so
    // it belongs to both the old and the wanted set and must survive the failed change.
    Hotkeys wanted{"Alt+O", "Ctrl+Shift+E", "Alt+A"};
    auto moved = reregister_shortcuts(shell_, Hotkeys{}, wanted);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(),
              "That shortcut is already in use. Your previous shortcuts are unchanged.");
    EXPECT_FALSE(registered("Alt+O")) << "the registration this call made was not undone";
    for (const char* text : {"Ctrl+Shift+O", "Ctrl+Shift+E", "Ctrl+Shift+A"}) {
        EXPECT_TRUE(registered(text)) << text;
    }
}

// Both the old and the new texts must parse before the shell is asked to change anything. An empty
// Hotkeys stands for the defaults, so each case has one bad side only.
TEST_F(ReregisterTest, TextsThatDoNotParseChangeNothing) {
    const struct {
        const char* name;
        Hotkeys old;
        Hotkeys replacement;
        const char* error;
    } cases[] = {
        {"bad new",
         {},
         {"Ctrl+Shift+O", "E", "Ctrl+Shift+A"},
         "Use Ctrl or Alt with a letter, number, or function key"},
        {"bad old",
         {"Ctrl+Shift+O", "Ctrl+Shift+O", "Ctrl+Shift+A"},
         {},
         "Choose a different shortcut for each action"},
    };
    for (const auto& c : cases) {
        auto moved = reregister_shortcuts(shell_, c.old, c.replacement);
        ASSERT_FALSE(moved) << c.name;
        EXPECT_EQ(moved.error(), c.error) << c.name;
        // The records are not cleared between cases, so this sum runs over the whole loop and has
        // to stay at zero throughout.
        EXPECT_EQ(count("register_shortcut") + count("unregister_shortcut"), 0u) << c.name;
    }
}

TEST_F(ReregisterTest, AnyShortcutUnregistered) {
    const auto defaults = *parse_hotkeys(shell_, Hotkeys{});
    EXPECT_FALSE(any_shortcut_unregistered(shell_, defaults));
    // One missing shortcut out of the three is enough to turn the answer to true.
    ASSERT_TRUE(shell_.unregister_shortcut(defaults[2]));
    EXPECT_TRUE(any_shortcut_unregistered(shell_, defaults));
}

}  // namespace
}  // namespace corvantis::core

namespace corvantis::core {
namespace {

TEST(ShortcutAction, FindsTheActionOfAPressOutsideRecording) {
    testing::FakeShell shell;
    Companion companion;
    // Read once, so the deadlines in the table are fixed offsets from it. The 30 seconds ahead
    // leave enough room for the recording case not to expire while the loop runs.
    const auto now = support::monotonic_now();
    const auto toggle = *shell.parse_shortcut("Ctrl+Shift+O");
    // The modifiers are swapped compared with the default text Ctrl+Shift+A, so the match must be
    // made on the parsed shortcut and not on the spelling.
    const auto augments = *shell.parse_shortcut("Shift+Ctrl+A");
    const auto other = *shell.parse_shortcut("Ctrl+Shift+X");
    using State = shell::ShortcutState;
    const struct {
        const char* name;
        shell::Shortcut shortcut;
        State state;
        std::optional<support::MonotonicInstant> recording_until;
        std::optional<ShortcutAction> action;
    } cases[] = {
        {"toggle pressed", toggle, State::pressed, std::nullopt, ShortcutAction::toggle},
        {"augments in another modifier order", augments, State::pressed, std::nullopt,
         ShortcutAction::augments},
        {"released", toggle, State::released, std::nullopt, std::nullopt},
        {"while recording", toggle, State::pressed, now + std::chrono::seconds(30), std::nullopt},
        {"recording deadline passed", toggle, State::pressed, now - std::chrono::seconds(1),
         ShortcutAction::toggle},
        {"not one of the three", other, State::pressed, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        {
            // The inner block releases the lock before shortcut_action reads the same companion.
            auto guard = companion.lock();
            (*guard)->recording_until = c.recording_until;
        }
        EXPECT_EQ(shortcut_action(shell, companion, c.shortcut, c.state), c.action) << c.name;
    }
}

}  // namespace
}  // namespace corvantis::core

namespace corvantis::core {
namespace {

// Sends presses through the shell as a running program would, with Companion registered as shell
// state because handle_shortcut receives only the shell.
class HandleShortcutTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A plain pointer is enough here: the shell keeps the registered state, and shell_ lives
        // as long as the fixture.
        companion_ = &shell_.register_state(std::make_shared<Companion>());
        register_stored_shortcuts(shell_, *companion_);
    }

    void press(const std::string& text,
               shell::ShortcutState state = shell::ShortcutState::pressed) {
        handle_shortcut(shell_, *shell_.parse_shortcut(text), state);
    }

    bool overlay_shown() const { return shell_.window("overlay").visible; }

    testing::FakeShell shell_;
    Companion* companion_ = nullptr;
};

// The release in the middle must not toggle, or the second press would show the overlay again
// instead of hiding it. Two emissions are expected, one for showing and one for hiding.
TEST_F(HandleShortcutTest, ToggleShowsThenHidesAndAReleaseDoesNothing) {
    press("Ctrl+Shift+O");
    EXPECT_TRUE(overlay_shown());
    EXPECT_TRUE((*companion_->lock())->visible);
    press("Ctrl+Shift+O", shell::ShortcutState::released);
    EXPECT_TRUE(overlay_shown());
    press("Shift+Ctrl+O");
    EXPECT_FALSE(overlay_shown());
    EXPECT_EQ(shell_.emissions_of("companion-state").size(), 2u);
}

// The same press is sent twice, so the recording flag alone explains the different result. Turning
// recording off takes effect at once, without waiting for a deadline.
TEST_F(HandleShortcutTest, NothingActsWhileRecording) {
    ASSERT_TRUE(set_recording_shortcut(*companion_, true));
    press("Ctrl+Shift+O");
    EXPECT_FALSE(overlay_shown());
    ASSERT_TRUE(set_recording_shortcut(*companion_, false));
    press("Ctrl+Shift+O");
    EXPECT_TRUE(overlay_shown());
}

TEST_F(HandleShortcutTest, ABrokenLockIgnoresTheEvent) {
    try {
        // The exception destroys this guard during unwinding, which leaves the lock broken for
        // later callers.
        auto guard = companion_->lock();
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
    shell_.clear_records();
    press("Ctrl+Shift+O");
    EXPECT_FALSE(overlay_shown());
    EXPECT_TRUE(shell_.calls_of("show").empty());
}

}  // namespace
}  // namespace corvantis::core

namespace corvantis::core {
namespace {

// What one press did: the shell calls and the state after it.
struct Outcome {
    std::vector<testing::FakeCall> calls;
    bool visible = false;
    bool editing = false;
};

// Runs act on its own shell and Companion and returns what it caused. As no run shares state with
// another, two outcomes can be compared call by call.
template <class Act>
Outcome run_on_a_fresh_program(Act act) {
    testing::FakeShell shell;
    auto& companion = shell.register_state(std::make_shared<Companion>());
    {
        auto guard = companion.lock();
        // Where the augment comparison may open.
        (*guard)->preferences.queueId = 2400;
        (*guard)->preferences.followChampion = false;
    }
    register_stored_shortcuts(shell, companion);
    // Registering the stored shortcuts also calls the shell. Clearing here makes the record begin
    // with act.
    shell.clear_records();
    act(shell, companion);
    Outcome outcome;
    // Reading the texts is not the action.
    for (auto& call : shell.calls()) {
        // A press has to parse its text first while a direct call does not, so with these calls
        // kept the two lists could not be equal.
        if (call.op != "parse_shortcut") {
            outcome.calls.push_back(std::move(call));
        }
    }
    // Locked only after act has returned, since the operations lock the companion themselves.
    auto guard = companion.lock();
    outcome.visible = (*guard)->visible;
    outcome.editing = (*guard)->editing;
    return outcome;
}

TEST(ShortcutActions, EditAndAugmentsRunTheirOverlayOperations) {
    const auto pressing = [](const char* text) {
        return run_on_a_fresh_program([text](shell::Shell& shell, Companion&) {
            handle_shortcut(shell, *shell.parse_shortcut(text), shell::ShortcutState::pressed);
        });
    };
    const auto edit = pressing("Ctrl+Shift+E");
    const auto edit_directly =
        run_on_a_fresh_program([](shell::Shell& shell, Companion& companion) {
            (void)toggle_overlay_edit(shell, companion);
        });
    EXPECT_EQ(edit.calls, edit_directly.calls);
    EXPECT_EQ(edit.editing, edit_directly.editing);
    EXPECT_EQ(edit.visible, edit_directly.visible);

    const auto augments = pressing("Ctrl+Shift+A");
    const auto augments_directly =
        run_on_a_fresh_program([](shell::Shell& shell, Companion& companion) {
            (void)open_augment_comparison(shell, companion);
        });
    EXPECT_EQ(augments.calls, augments_directly.calls);
    EXPECT_EQ(augments.editing, augments_directly.editing);
    EXPECT_EQ(augments.visible, augments_directly.visible);

    // Neither is the toggle action.
    const auto toggle = pressing("Ctrl+Shift+O");
    EXPECT_TRUE(toggle.visible);
    // If toggle produced the same calls, the comparisons above could not tell which action a press
    // had run.
    EXPECT_NE(edit.calls, toggle.calls);
    EXPECT_NE(augments.calls, toggle.calls);
}

}  // namespace
}  // namespace corvantis::core
