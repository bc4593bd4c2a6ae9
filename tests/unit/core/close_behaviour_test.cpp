/*
 * Drives the close and minimize handling against a fake shell and checks what becomes of the
 * windows, the tray icon, the exit code and the saved preferences. Window events go through
 * handle_window_event, the page's answer to the close question through close_companion, and tray
 * actions through the shell's own triggers. The handlers share the Companion state registered with
 * the shell, so it has to be registered and the tray built before an event is sent. The table
 * tests build a new shell for each row, while the others use the fixture's. Failures are injected
 * after the tray is built, so they hit the handler under test and not the setup.
 */
#include "core/close_behaviour.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/companion_state.hpp"
#include "core/tray.hpp"
#include "core/window_events.hpp"
#include "support/fake_shell.hpp"

namespace corvantis::core {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using EventKind = shell::WindowEvent::Kind;

// Throws while the guard is held, so the guard is destroyed during stack unwinding, which leaves
// the lock broken for later callers. The exception is caught here so that the test can go on.
// Anything a test wants to put into the state must be written before this call.
void break_lock(Companion& companion) {
    try {
        auto guard = companion.lock();
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
}

// A started program over the fake shell: Companion registered, the tray built.
class CloseTest : public ::testing::Test {
protected:
    // The records are cleared last, so calls made while building the tray don't count in tests
    // that expect an empty record.
    void SetUp() override {
        companion_ = &shell_.register_state(std::make_shared<Companion>());
        ASSERT_TRUE(build_tray(shell_));
        shell_.clear_records();
    }

    // Writes straight into the state, bypassing the commands. The guard is released on return,
    // before a handler needs the lock. Leaving out the second argument switches minimizing to the
    // tray off.
    void set(const std::string& close, bool minimize_to_tray = false) {
        auto guard = companion_->lock();
        (*guard)->preferences.closeBehavior = close;
        (*guard)->preferences.minimizeToTray = minimize_to_tray;
    }

    // The handler reports its decision by changing the event, so the event is returned after the
    // call for the test to read prevent_close.
    shell::WindowEvent send(const std::string& window, EventKind kind) {
        shell::WindowEvent event{window, kind, false};
        handle_window_event(shell_, event);
        return event;
    }

    fs::path file() const { return *shell_.roaming_data_folder() / "preferences.json"; }
    std::string stored() const {
        std::ifstream in(file(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool main_shown() const { return shell_.window("main").visible; }
    std::size_t asked() const { return shell_.emissions_of("confirm-close").size(); }

    testing::FakeShell shell_;
    // Refers to the state registered with shell_ and does not own it; set in SetUp.
    Companion* companion_ = nullptr;
};

TEST_F(CloseTest, ClosingTheMainWindowByBehaviour) {
    // The last five flags are expected results. prevented means that the handler stopped the
    // normal close, which is expected in every row but the plain quit. shown_after stays true for
    // that quit, since quitting sets the exit code without hiding the window.
    const struct {
        const char* name;
        const char* behaviour;
        bool tray_fails;
        bool broken;
        bool prevented;
        bool quits;
        bool shown_after;
        bool asks;
        bool minimized;
    } cases[] = {
        {"quit", "quit", false, false, false, true, true, false, false},
        {"tray", "tray", false, false, true, false, false, false, false},
        {"ask", "ask", false, false, true, false, true, true, false},
        // Hidden, it could not be brought back; minimized, it keeps its taskbar entry.
        {"tray without a tray host minimizes", "tray", true, false, true, false, true, false, true},
        {"broken lock asks", "quit", false, true, true, false, true, true, false},
    };
    for (const auto& c : cases) {
        // A new shell per row, hiding nothing from the fixture's shell_, keeps an exit code, a
        // hidden window or an injected failure from reaching the next row.
        testing::FakeShell shell;
        auto& companion = shell.register_state(std::make_shared<Companion>());
        (*companion.lock())->preferences.closeBehavior = c.behaviour;
        ASSERT_TRUE(build_tray(shell)) << c.name;
        if (c.tray_fails) {
            shell.fail("set_tray_visible", "companion");
        }
        // Comes after closeBehavior is written, because that write needs a working lock. The row
        // stores "quit" and still expects the question: with the lock broken the choice can't be
        // read, and the program must not quit on a guess.
        if (c.broken) {
            break_lock(companion);
        }
        shell::WindowEvent event{"main", EventKind::close_requested, false};
        handle_window_event(shell, event);
        EXPECT_EQ(event.prevent_close, c.prevented) << c.name;
        EXPECT_EQ(shell.exit_code().has_value(), c.quits) << c.name;
        EXPECT_EQ(shell.window("main").visible, c.shown_after) << c.name;
        EXPECT_EQ(shell.window("main").minimized, c.minimized) << c.name;
        const auto asks = shell.emissions_of("confirm-close");
        ASSERT_EQ(asks.size(), c.asks ? 1u : 0u) << c.name;
        if (c.asks) {
            EXPECT_EQ(asks[0].target, "main") << c.name;
            EXPECT_EQ(asks[0].payload, "null") << c.name;
        }
        // The test sets the preference in memory and saves nothing itself, so the file has to come
        // from the quit path.
        if (c.quits) {
            EXPECT_TRUE(fs::exists(*shell.roaming_data_folder() / "preferences.json")) << c.name;
        }
        // Of the rows, this condition holds just for "tray", where the window was really hidden.
        // The icon must then be visible, or the user would have no way back to the window.
        if (!c.asks && c.prevented && !c.tray_fails) {
            EXPECT_EQ(shell.tray_visible("companion"), true) << c.name;
        }
    }
}

TEST_F(CloseTest, MinimizingGoesToTheTrayOnlyWhenAsked) {
    // The window may be hidden when three things hold together: the preference is on, the window
    // is minimized, and the tray icon can be shown. Each of the last three rows takes away one of
    // them.
    const struct {
        const char* name;
        bool minimize_to_tray;
        bool minimized;
        bool tray_fails;
        bool hidden;
    } cases[] = {
        {"on and minimized", true, true, false, true},
        {"off", false, true, false, false},
        {"on but only resized", true, false, false, false},
        {"on without a tray host: stays minimized", true, true, true, false},
    };
    for (const auto& c : cases) {
        testing::FakeShell shell;
        auto& companion = shell.register_state(std::make_shared<Companion>());
        (*companion.lock())->preferences.minimizeToTray = c.minimize_to_tray;
        ASSERT_TRUE(build_tray(shell)) << c.name;
        if (c.tray_fails) {
            shell.fail("set_tray_visible", "companion");
        }
        // The event says "resized" and carries no minimized flag, so the window's own state must
        // be set before the event is handled.
        shell.edit_window("main", [&](testing::FakeWindow& w) { w.minimized = c.minimized; });
        shell::WindowEvent event{"main", EventKind::resized, false};
        handle_window_event(shell, event);
        EXPECT_EQ(shell.window("main").visible, !c.hidden) << c.name;
        // Also checked for the hidden row: going to the tray leaves the minimized flag as it was.
        EXPECT_EQ(shell.window("main").minimized, c.minimized) << c.name;
        if (c.hidden) {
            EXPECT_EQ(shell.tray_visible("companion"), true) << c.name;
        }
    }
}

TEST_F(CloseTest, OverlayEventsAreIgnored) {
    set("tray", true);
    // Both preferences are on and the overlay is minimized, so the same two events on the main
    // window would send it to the tray. That leaves the window name as the reason for ignoring
    // them.
    shell_.edit_window("overlay", [](testing::FakeWindow& w) { w.minimized = true; });
    for (const auto kind : {EventKind::close_requested, EventKind::resized}) {
        const auto event = send("overlay", kind);
        EXPECT_FALSE(event.prevent_close);
    }
    EXPECT_TRUE(shell_.calls().empty());
    EXPECT_TRUE(shell_.emissions().empty());
}

TEST_F(CloseTest, CloseCompanionTable) {
    // failing_op names the shell operation that is made to fail, or is null for none. answer is
    // the expected reply, and minimized is false in rows that leave it out.
    const struct {
        const char* name;
        json arguments;
        bool broken;
        const char* failing_op;
        testing::RecordedReply::Answer answer;
        const char* stored_close;  // null: no file
        bool quits;
        bool hidden;
        bool minimized = false;
    } cases[] = {
        {"tray remembered",
         {{"choice", "tray"}, {"remember", true}},
         false,
         nullptr,
         {shell::Reply::Kind::value, "null"},
         "tray",
         false,
         true},
        {"quit not remembered",
         {{"choice", "quit"}, {"remember", false}},
         false,
         nullptr,
         {shell::Reply::Kind::value, "null"},
         "ask",
         true,
         false},
        {"quit remembered",
         {{"choice", "quit"}, {"remember", true}},
         false,
         nullptr,
         {shell::Reply::Kind::value, "null"},
         "quit",
         true,
         false},
        {"ask is no close action",
         {{"choice", "ask"}, {"remember", true}},
         false,
         nullptr,
         {shell::Reply::Kind::sentence, "Invalid close action"},
         nullptr,
         false,
         false},
        {"remember with a broken lock",
         {{"choice", "tray"}, {"remember", true}},
         true,
         nullptr,
         {shell::Reply::Kind::sentence, "Settings unavailable"},
         nullptr,
         false,
         false},
        {"remembering fails",
         {{"choice", "quit"}, {"remember", true}},
         false,
         "roaming_data_folder",
         {shell::Reply::Kind::sentence, "Settings directory is unavailable"},
         nullptr,
         false,
         false},
        {"tray without a tray host minimizes",
         {{"choice", "tray"}, {"remember", false}},
         false,
         "set_tray_visible",
         {shell::Reply::Kind::value, "null"},
         nullptr,
         false,
         false,
         true},
        {"tray remembered without a tray host",
         {{"choice", "tray"}, {"remember", true}},
         false,
         "set_tray_visible",
         {shell::Reply::Kind::value, "null"},
         "tray",
         false,
         false,
         true},
        {"main window cannot hide",
         {{"choice", "tray"}, {"remember", false}},
         false,
         "hide",
         {shell::Reply::Kind::sentence, "Could not minimize to tray"},
         nullptr,
         false,
         false},
        {"a close that failed is not remembered",
         {{"choice", "tray"}, {"remember", true}},
         false,
         "hide",
         {shell::Reply::Kind::sentence, "Could not minimize to tray"},
         nullptr,
         false,
         false},

        {"remember missing",
         {{"choice", "tray"}},
         false,
         nullptr,
         {shell::Reply::Kind::refusal, ""},
         nullptr,
         false,
         false},
    };
    // The failure rows fix the order of the steps. For "quit" with remember, a failed save answers
    // with an error and does not quit, so saving comes before the exit. For "tray" with remember,
    // a failed hide leaves no file and the old choice, so hiding comes before saving. A missing
    // tray host is no failure: the window is minimized and the choice may still be remembered.
    for (const auto& c : cases) {
        testing::FakeShell shell;
        auto& companion = shell.register_state(std::make_shared<Companion>());
        ASSERT_TRUE(build_tray(shell)) << c.name;
        if (c.failing_op) {
            shell.fail(c.failing_op);
        }
        if (c.broken) {
            break_lock(companion);
        }
        testing::RecordedReply reply;
        auto invocation = testing::make_invocation("close_companion", c.arguments, reply);
        close_companion(shell, invocation);
        // Must stop the test on a mismatch, since the next line dereferences the answer.
        ASSERT_EQ(reply.count(), 1u) << c.name;
        const auto answer = *reply.answer();
        EXPECT_EQ(answer.kind, c.answer.kind) << c.name;
        // For a refusal the kind is enough; its wording is not compared here.
        if (c.answer.kind != shell::Reply::Kind::refusal) {
            EXPECT_EQ(answer.text, c.answer.text) << c.name;
        }
        // Built from the temporary root because one row makes roaming_data_folder fail, and
        // dereferencing its result would then be invalid.
        const auto path = fs::path(shell.temp_root()) / "roaming" / "com.corvantis.companion" /
                          "preferences.json";
        if (c.stored_close) {
            std::ifstream in(path, std::ios::binary);
            const std::string content(std::istreambuf_iterator<char>(in), {});
            // Matches raw text such as "closeBehavior":"tray" with no space after the colon, so it
            // depends on the file being written as compact JSON.
            EXPECT_NE(content.find(std::string(R"("closeBehavior":")") + c.stored_close + "\""),
                      std::string::npos)
                << c.name << ": " << content;
        } else {
            EXPECT_FALSE(fs::exists(path)) << c.name;
        }
        EXPECT_EQ(shell.exit_code().has_value(), c.quits) << c.name;
        EXPECT_EQ(shell.window("main").visible, !c.hidden) << c.name;
        EXPECT_EQ(shell.window("main").minimized, c.minimized) << c.name;
        // With a broken lock the state can't be read back, so these checks are left out.
        if (!c.broken) {
            // A stored file alone doesn't mean a remembered choice. "quit not remembered" writes a
            // file too, but it holds "ask", the state keeps "ask", and no companion-state event is
            // sent. The default false covers the row without a remember key.
            const bool remembered = c.stored_close && c.arguments.value("remember", false);
            EXPECT_EQ((*companion.lock())->preferences.closeBehavior,
                      remembered ? std::string(c.stored_close) : std::string("ask"))
                << c.name;
            EXPECT_EQ(shell.emissions_of("companion-state").size(), remembered ? 1u : 0u) << c.name;
        }
    }
}

// The item has to change the window and the visible flag in the state together. An unknown item id
// changes nothing.
TEST_F(CloseTest, TheTrayOverlayItemTogglesTheOverlay) {
    shell_.choose_tray_item("companion", "overlay");
    EXPECT_TRUE(shell_.window("overlay").visible);
    EXPECT_TRUE((*companion_->lock())->visible);
    shell_.choose_tray_item("companion", "overlay");
    EXPECT_FALSE(shell_.window("overlay").visible);
    shell_.choose_tray_item("companion", "unknown");
    EXPECT_FALSE(shell_.window("overlay").visible);
    // The overlay is hidden at this point, so a further toggle would show it. Staying hidden
    // proves that the broken lock stopped the toggle.
    break_lock(*companion_);
    shell_.choose_tray_item("companion", "overlay");
    EXPECT_FALSE(shell_.window("overlay").visible);
}

// Without its icon a hidden window could not be reached, so losing the host must show the window
// and give it the focus.
TEST_F(CloseTest, ALostTrayHostBringsAHiddenMainWindowBack) {
    set("tray");
    send("main", EventKind::close_requested);
    ASSERT_FALSE(main_shown());
    shell_.lose_tray_host("companion");
    EXPECT_TRUE(main_shown());
    EXPECT_TRUE(shell_.window("main").focused);

    // A host going away while the window is shown leaves it alone.
    ASSERT_TRUE(shell_.set_tray_visible("companion", true));
    // The first loss already recorded show and focus calls; without clearing them the checks below
    // would fail.
    shell_.clear_records();
    shell_.lose_tray_host("companion");
    EXPECT_TRUE(shell_.calls_of("show").empty());
    EXPECT_TRUE(shell_.calls_of("set_focus").empty());
}

// Returning by a click must not take the icon away, so it is checked after the window is shown
// again.
TEST_F(CloseTest, AfterComingBackFromTheTrayTheIconStays) {
    set("tray");
    send("main", EventKind::close_requested);
    ASSERT_FALSE(main_shown());
    shell_.click_tray("companion", shell::TrayClick::left_release);
    EXPECT_TRUE(main_shown());
    EXPECT_EQ(shell_.tray_visible("companion"), true);
}

}  // namespace
}  // namespace corvantis::core
