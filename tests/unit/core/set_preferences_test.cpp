/*
 * Runs set_preferences against a fake shell and checks what one change does to the companion
 * state, the overlay size, the global shortcuts, the tray icon, the stored file and the emitted
 * snapshots. The fixture prepares a companion with its default shortcuts registered and a tray
 * built, then clears the shell's records so that a test sees only the calls it causes. Successful
 * changes are followed from patch to state and shell. Failing ones are checked for the reverse:
 * the old size, shortcuts and state must still be there afterwards.
 */
#include "core/set_preferences.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/commands.hpp"
#include "core/preference_rules.hpp"
#include "core/shortcuts.hpp"
#include "core/tray.hpp"
#include "support/fake_shell.hpp"

namespace corvantis::core {
namespace {

namespace fs = std::filesystem;

// Lets a table row build its patch in place. Fields the edit does not touch stay unset, which
// set_preferences takes as "keep the current value".
template <class Edit>
Patch patch_of(Edit edit) {
    Patch patch;
    edit(patch);
    return patch;
}

class SetPreferencesTest : public ::testing::Test {
protected:
    // The companion has to be registered before its shortcuts, since those are read from its
    // preferences. Clearing the records comes last; otherwise the three registrations made here
    // would show up in tests that expect no shortcut calls.
    void SetUp() override {
        companion_ = &shell_.register_state(std::make_shared<Companion>());
        register_stored_shortcuts(shell_, *companion_);
        ASSERT_TRUE(build_tray(shell_));
        shell_.clear_records();
    }

    // Returns a copy and lets go of the lock on return, so a test can hold on to a "before" value
    // while set_preferences works on the same companion. The result of the lock is not checked, so
    // this may be used only while the lock is intact.
    CompanionState state() {
        auto guard = companion_->lock();
        return **guard;
    }

    // Writes straight into the state without raising the revision, storing or emitting, so a test
    // can arrange its start without leaving traces in what it counts later.
    void change(const std::function<void(CompanionState&)>& edit) {
        auto guard = companion_->lock();
        edit(**guard);
    }

    // The text must be one the shell can parse, because the result is dereferenced unchecked.
    bool registered(const std::string& text) const {
        return shell_.is_shortcut_registered(*shell_.parse_shortcut(text));
    }

    // Needs a shell that still answers its roaming folder: with that call set to fail there is no
    // path to dereference.
    fs::path file() const { return *shell_.roaming_data_folder() / "preferences.json"; }

    // Binary mode gives the exact bytes. A file that does not exist reads as an empty string.
    std::string stored() const {
        std::ifstream in(file(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Counts since the last clear_records, not since the start of the test.
    std::size_t snapshots() const { return shell_.emissions_of("companion-state").size(); }

    testing::FakeShell shell_;
    // Borrowed from the shell, which keeps the registered state, so it is valid only as long as
    // shell_ is.
    Companion* companion_ = nullptr;
};

// A call without any preference still runs the whole success path: the revision rises by one, one
// snapshot goes out and the file is written. The error flag is set beforehand to show that a
// successful store clears it.
TEST_F(SetPreferencesTest, EmptyPatchWithPinOnlyPinsAndStoresAgain) {
    change([](CompanionState& s) {
        s.settingsError = true;
        s.augmentChoices = {"mayhem-1"};
    });
    const auto before = state();
    ASSERT_TRUE(set_preferences(shell_, *companion_, Patch{}, true));
    const auto after = state();
    EXPECT_TRUE(after.referencePinned);
    EXPECT_FALSE(after.settingsError);
    EXPECT_FALSE(after.shortcutError);
    EXPECT_EQ(after.preferences, before.preferences);
    EXPECT_EQ(after.augmentChoices, before.augmentChoices);
    EXPECT_EQ(after.revision, before.revision + 1);
    EXPECT_EQ(snapshots(), 1u);
    EXPECT_NE(stored().find(R"("closeBehavior":"ask")"), std::string::npos) << stored();
    // Unchanged texts and no earlier shortcut error mean there is nothing to register. With
    // shortcutError set, even an empty patch tries again, as a later test shows.
    EXPECT_TRUE(shell_.calls_of("register_shortcut").empty());
    EXPECT_TRUE(shell_.calls_of("unregister_shortcut").empty());
}

TEST_F(SetPreferencesTest, PinGivenOrNot) {
    const struct {
        const char* name;
        std::optional<bool> pin;
        bool pinned_before;
        bool pinned_after;
    } cases[] = {
        {"not given keeps a pin", std::nullopt, true, true},
        {"not given keeps no pin", std::nullopt, false, false},
        {"false unpins", false, true, false},
        {"true pins", true, false, true},
    };
    for (const auto& c : cases) {
        // Set for each row, since the rows share one companion and the previous call may have
        // changed the pin.
        change([&](CompanionState& s) { s.referencePinned = c.pinned_before; });
        ASSERT_TRUE(set_preferences(shell_, *companion_, Patch{}, c.pin)) << c.name;
        EXPECT_EQ(state().referencePinned, c.pinned_after) << c.name;
    }
}

// What counts is whether the value differs, not whether the patch names the field: champion 222
// set to 222 keeps the choices, while 51 clears them.
TEST_F(SetPreferencesTest, AugmentChoicesGoOnlyWhenChampionOrQueueChange) {
    const struct {
        const char* name;
        Patch patch;
        bool kept;
    } cases[] = {
        {"position only", patch_of([](Patch& p) { p.position = "TOP"; }), true},
        {"champion to its current value", patch_of([](Patch& p) { p.championId = 222; }), true},
        {"another champion", patch_of([](Patch& p) { p.championId = 51; }), false},
        {"another queue", patch_of([](Patch& p) { p.queueId = 2400; }), false},
    };
    for (const auto& c : cases) {
        // Brings back champion, queue and choices before each row; after the "another champion"
        // row the state would otherwise start from 51 with no choices left.
        change([](CompanionState& s) {
            s.preferences.championId = 222;
            s.preferences.queueId = 420;
            s.augmentChoices = {"mayhem-3"};
        });
        ASSERT_TRUE(set_preferences(shell_, *companion_, c.patch, std::nullopt)) << c.name;
        EXPECT_EQ(state().augmentChoices.empty(), !c.kept) << c.name;
    }
}

TEST_F(SetPreferencesTest, PartialHotkeysTakeTheDefaultsNotTheCurrentTexts) {
    // All three texts are moved off the defaults first. Only then can the result tell a default
    // from a kept value: edit must end as Ctrl+Shift+E, not as the current Alt+E.
    Patch moved;
    moved.hotkeys = Hotkeys{"Ctrl+Shift+O", "Alt+E", "Alt+A"};
    ASSERT_TRUE(set_preferences(shell_, *companion_, moved, std::nullopt));
    // Through the command, as the page sends it: the entries left out take the defaults.
    testing::RecordedReply reply;
    auto invocation = testing::make_invocation(
        "set_preferences", {{"patch", {{"hotkeys", {{"toggle", "Alt+T"}}}}}}, reply);
    ASSERT_TRUE(dispatch_command(shell_, invocation));
    ASSERT_EQ(reply.answer()->text, "null");
    EXPECT_EQ(state().preferences.hotkeys, (Hotkeys{"Alt+T", "Ctrl+Shift+E", "Ctrl+Shift+A"}));
    for (const char* text : {"Alt+T", "Ctrl+Shift+E", "Ctrl+Shift+A"}) {
        EXPECT_TRUE(registered(text)) << text;
    }
    // The combinations of the first change must be released as well, or they would go on being
    // taken after the preferences stopped naming them.
    for (const char* text : {"Ctrl+Shift+O", "Alt+E", "Alt+A"}) {
        EXPECT_FALSE(registered(text)) << text;
    }
    EXPECT_FALSE(state().shortcutError);
}

// The base size is 360 by 470, so a scale of 1.2 gives 432 by 564. In edit mode the height is 780,
// which is 650 * 1.2, and the width stays the same. The second pass sends the same scale again, so
// the size must follow the edit mode even when the patch brings no new value.
TEST_F(SetPreferencesTest, ScaleSizesTheOverlayByEditMode) {
    Patch bigger;
    bigger.scale = 1.2;
    for (const bool editing : {false, true}) {
        change([&](CompanionState& s) { s.editing = editing; });
        ASSERT_TRUE(set_preferences(shell_, *companion_, bigger, std::nullopt));
        const auto size = shell_.window("overlay").size;
        EXPECT_DOUBLE_EQ(size.width, 432) << editing;
        EXPECT_DOUBLE_EQ(size.height, editing ? 780 : 564) << editing;
    }
}

TEST_F(SetPreferencesTest, RefusedPatchesChangeNothing) {
    const struct {
        const char* name;
        Patch patch;
        std::string error;
    } cases[] = {
        {"opacity 0.5", patch_of([](Patch& p) { p.opacity = 0.5; }),
         "Invalid companion preferences"},
        {"close behavior Ask", patch_of([](Patch& p) { p.closeBehavior = "Ask"; }),
         "Invalid close behavior"},
        {"two equal shortcuts", patch_of([](Patch& p) {
             // Two spellings of one combination: equality is judged after parsing, so the order of
             // the modifiers does not make them different.
             p.hotkeys = Hotkeys{"Ctrl+Shift+O", "Shift+Ctrl+O", "Alt+A"};
         }),
         "Choose a different shortcut for each action"},
    };
    for (const auto& c : cases) {
        const auto before = state();
        shell_.clear_records();
        // The pin is sent along with each refused patch. If any part of a refused call were
        // applied, the pin or the revision would differ from the copy taken before.
        auto status = set_preferences(shell_, *companion_, c.patch, true);
        ASSERT_FALSE(status) << c.name;
        EXPECT_EQ(status.error(), c.error) << c.name;
        EXPECT_EQ(state().preferences, before.preferences) << c.name;
        EXPECT_EQ(state().referencePinned, before.referencePinned) << c.name;
        EXPECT_EQ(state().revision, before.revision) << c.name;
        EXPECT_TRUE(shell_.calls_of("set_size").empty()) << c.name;
        EXPECT_TRUE(shell_.emissions().empty()) << c.name;
        EXPECT_FALSE(fs::exists(file())) << c.name;
    }
}

TEST_F(SetPreferencesTest, OverlayMissingOrNotResizedAnswersItsSentence) {
    shell_.fail("set_size", "overlay");
    auto status = set_preferences(shell_, *companion_, Patch{}, true);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "Could not resize overlay");
    // The resize failure has to be lifted before the window is removed, so that the second answer
    // can come only from the missing window.
    shell_.clear_failure("set_size", "overlay");
    shell_.remove_window("overlay");
    status = set_preferences(shell_, *companion_, Patch{}, true);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "Overlay is unavailable");
    // Both calls asked for the pin, yet neither set it nor wrote the file, so an overlay that
    // cannot be sized stops the change before it is committed.
    EXPECT_FALSE(state().referencePinned);
    EXPECT_FALSE(fs::exists(file()));
}

// Only the second of the three texts changes, and that one is refused. The change counts as a
// whole: the scale of 1.3 sent with it must not remain either, so the overlay ends at 360 by 470
// and the old edit shortcut is still registered.
TEST_F(SetPreferencesTest, ATakenEditLeavesTheOldThreeAndTheSize) {
    shell_.hold_by_other_program("Alt+E");
    Patch patch;
    patch.scale = 1.3;
    patch.hotkeys = Hotkeys{"Ctrl+Shift+O", "Alt+E", "Ctrl+Shift+A"};
    auto status = set_preferences(shell_, *companion_, patch, std::nullopt);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(),
              "That shortcut is already in use. Your previous shortcuts are unchanged.");
    for (const char* text : {"Ctrl+Shift+O", "Ctrl+Shift+E", "Ctrl+Shift+A"}) {
        EXPECT_TRUE(registered(text)) << text;
    }
    EXPECT_EQ(shell_.window("overlay").size, (shell::LogicalSize{360, 470}));
    EXPECT_EQ(state().preferences, Preferences{});
    EXPECT_FALSE(fs::exists(file()));
}

// Here sizing and shortcuts both succeed and only the store fails, so the call has to undo work
// already done. Without that the overlay would stay at 432 by 564 and Alt+O would be held while
// the preferences still say Ctrl+Shift+O.
TEST_F(SetPreferencesTest, AFailedStorePutsBackTheSizeAndTheShortcuts) {
    shell_.fail("roaming_data_folder");
    Patch patch;
    patch.scale = 1.2;
    patch.hotkeys = Hotkeys{"Alt+O", "Ctrl+Shift+E", "Ctrl+Shift+A"};
    auto status = set_preferences(shell_, *companion_, patch, true);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "Settings directory is unavailable");
    EXPECT_EQ(shell_.window("overlay").size, (shell::LogicalSize{360, 470}));
    EXPECT_TRUE(registered("Ctrl+Shift+O"));
    EXPECT_FALSE(registered("Alt+O"));
    EXPECT_EQ(state().preferences, Preferences{});
    EXPECT_FALSE(state().referencePinned);
    EXPECT_TRUE(shell_.emissions().empty());
}

// Texts unchanged while a combination another program took at start is still held: the call
// retries it but stores the other settings anyway.
TEST_F(SetPreferencesTest, AShortcutStillHeldElsewhereDoesNotBlockOtherSettings) {
    // A shell of its own, because the fixture's has already registered all three defaults. The
    // combination must be held before register_stored_shortcuts runs, so that its failure sets
    // shortcutError.
    testing::FakeShell shell;
    shell.hold_by_other_program("Ctrl+Shift+E");
    auto& companion = shell.register_state(std::make_shared<Companion>());
    register_stored_shortcuts(shell, companion);
    ASSERT_TRUE((*companion.lock())->shortcutError);
    shell.clear_records();

    Patch patch;
    patch.opacity = 0.7;
    patch.closeBehavior = "quit";
    ASSERT_TRUE(set_preferences(shell, companion, patch, std::nullopt));
    auto after = **companion.lock();
    EXPECT_DOUBLE_EQ(after.preferences.opacity, 0.7);
    EXPECT_EQ(after.preferences.closeBehavior, "quit");
    EXPECT_TRUE(after.shortcutError) << "the held combination is still not registered";
    EXPECT_EQ(shell.calls_of("register_shortcut").size(), 1u) << "the held one was retried";
    EXPECT_EQ(shell.registered_shortcuts().size(), 2u);

    // Once the other program lets go, the next change registers it.
    testing::FakeShell fresh;
    auto& again = fresh.register_state(std::make_shared<Companion>());
    (*again.lock())->shortcutError = true;
    // Rebuilds the state left by such a start: the flag is set, the first and third defaults are
    // registered, and the second is missing but free. The empty patch then has to register only
    // that one and clear the flag.
    const auto defaults = *parse_hotkeys(fresh, Hotkeys{});
    ASSERT_TRUE(fresh.register_shortcut(defaults[0]));
    ASSERT_TRUE(fresh.register_shortcut(defaults[2]));
    ASSERT_TRUE(set_preferences(fresh, again, Patch{}, std::nullopt));
    EXPECT_FALSE((*again.lock())->shortcutError);
    EXPECT_EQ(fresh.registered_shortcuts().size(), 3u);
}

// The icon is shown when either minimizing or closing goes to the tray. Each row sets both fields,
// so nothing carries over from the row before.
TEST_F(SetPreferencesTest, TrayVisibilityFollowsTheRule) {
    const struct {
        const char* name;
        bool minimize_to_tray;
        const char* close;
        bool visible;
    } cases[] = {
        {"minimize to tray", true, "ask", true},
        {"close to tray", false, "tray", true},
        {"neither", false, "quit", false},
    };
    for (const auto& c : cases) {
        Patch patch;
        patch.minimizeToTray = c.minimize_to_tray;
        patch.closeBehavior = c.close;
        ASSERT_TRUE(set_preferences(shell_, *companion_, patch, std::nullopt)) << c.name;
        EXPECT_EQ(shell_.tray_visible("companion"), c.visible) << c.name;
    }
    // A tray that cannot be shown does not fail the change.
    shell_.fail("set_tray_visible", "companion");
    // The last row left the icon hidden, so this patch needs it shown and runs into the failure.
    // The preference is kept all the same.
    Patch patch;
    patch.minimizeToTray = true;
    EXPECT_TRUE(set_preferences(shell_, *companion_, patch, std::nullopt));
    EXPECT_TRUE(state().preferences.minimizeToTray);
}

// A guard released while an exception unwinds leaves the lock broken, and later attempts to take
// it fail.
TEST_F(SetPreferencesTest, BrokenLockAnswersUnavailable) {
    try {
        auto guard = companion_->lock();
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
    auto status = set_preferences(shell_, *companion_, Patch{}, true);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "Companion state is unavailable");
    // Nothing was asked of the shell, so the lock is checked before any step that would need
    // undoing.
    EXPECT_TRUE(shell_.calls().empty());
}

}  // namespace
}  // namespace corvantis::core
