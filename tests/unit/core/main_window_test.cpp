/*
 * Checks how the main window is brought forward, by a second start of the program or from the
 * tray, and how the tray's quit item ends it. The fake shell records each window call in order,
 * and the tests compare that record with unminimize, show, set_focus. Quitting reads the
 * preferences through the Companion lock and writes them to the roaming data folder, so its tests
 * look at the exit code and at the file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/companion_state.hpp"
#include "core/second_instance.hpp"
#include "core/tray.hpp"
#include "core/window_events.hpp"
#include "support/fake_shell.hpp"

namespace corvantis::core {
namespace {

namespace fs = std::filesystem;

// Keeps the order of the calls. Calls that were made to fail are in the record too, which lets a
// test see that a step was at least tried.
std::vector<std::string> ops_on_main(const testing::FakeShell& shell) {
    std::vector<std::string> ops;
    for (const auto& call : shell.calls()) {
        if (call.target == "main") {
            ops.push_back(call.op);
        }
    }
    return ops;
}

TEST(SecondInstance, BringsTheMainWindowForwardWhateverFails) {
    const std::vector<std::string> order = {"unminimize", "show", "set_focus"};
    // The empty name is the run in which nothing fails. In the other runs one step fails, and the
    // remaining steps must still be tried in the same order.
    for (const char* failing : {"", "unminimize", "show", "set_focus"}) {
        testing::FakeShell shell;
        // Starts minimized and hidden, so each of the three steps has something to change.
        shell.edit_window("main", [](testing::FakeWindow& w) {
            w.minimized = true;
            w.visible = false;
        });
        if (*failing != '\0') {
            shell.fail(failing, "main");
        }
        on_second_instance(shell, {"--extra", "args"}, "/elsewhere");
        EXPECT_EQ(ops_on_main(shell), order) << failing;
        if (*failing == '\0') {
            const auto main = shell.window("main");
            EXPECT_FALSE(main.minimized);
            EXPECT_TRUE(main.visible);
            EXPECT_TRUE(main.focused);
        }
    }
    testing::FakeShell no_main;
    no_main.remove_window("main");
    on_second_instance(no_main, {}, "");
    EXPECT_TRUE(no_main.calls().empty());
}

class TrayHandlersTest : public ::testing::Test {
protected:
    void SetUp() override {
        companion_ = &shell_.register_state(std::make_shared<Companion>());
        // Building the tray leaves records of its own, which are cleared so that a test sees just
        // what its own action caused.
        ASSERT_TRUE(build_tray(shell_));
        shell_.clear_records();
    }

    fs::path file() const { return *shell_.roaming_data_folder() / "preferences.json"; }

    testing::FakeShell shell_;
    Companion* companion_ = nullptr;
};

TEST_F(TrayHandlersTest, OnlyALeftReleaseShowsTheMainWindow) {
    const struct {
        shell::TrayClick click;
        bool shows;
    } cases[] = {
        {shell::TrayClick::left_release, true},  {shell::TrayClick::right_release, false},
        {shell::TrayClick::double_click, false}, {shell::TrayClick::enter, false},
        {shell::TrayClick::move, false},         {shell::TrayClick::leave, false},
    };
    for (const auto& c : cases) {
        // Without this, the calls from the left release would count for the clicks after it.
        shell_.clear_records();
        shell_.click_tray("companion", c.click);
        EXPECT_EQ(!ops_on_main(shell_).empty(), c.shows) << static_cast<int>(c.click);
    }
    shell_.choose_tray_item("companion", "show");
    EXPECT_EQ(ops_on_main(shell_), (std::vector<std::string>{"unminimize", "show", "set_focus"}));
}

TEST_F(TrayHandlersTest, QuitSavesThePreferencesAndEndsWithZero) {
    {
        // The lock is released before quit is chosen, because the handler has to take it to read
        // the preferences.
        auto guard = companion_->lock();
        (*guard)->preferences.opacity = 0.7;
    }
    shell_.choose_tray_item("companion", "quit");
    EXPECT_EQ(shell_.exit_code(), 0);
    ASSERT_TRUE(fs::exists(file()));
}

TEST_F(TrayHandlersTest, QuitWithABrokenLockExitsWithoutSaving) {
    try {
        // The exception passes through while the guard is held, which breaks the lock. Quit must
        // still end with code 0, but it has no readable preferences to save.
        auto guard = companion_->lock();
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
    shell_.choose_tray_item("companion", "quit");
    EXPECT_EQ(shell_.exit_code(), 0);
    EXPECT_FALSE(fs::exists(file()));
}

}  // namespace
}  // namespace corvantis::core
