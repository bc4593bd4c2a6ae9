/*
 * Sends commands by name through dispatch_command and checks the reply, the state and the emitted
 * events. The fixture registers one Companion with a fake shell and gives that shell a one-thread
 * runtime for commands that answer later. Each call wraps its arguments in an invocation whose
 * reply is recorded, and state() then reads the result under the lock. Two kinds of failure are
 * told apart throughout: a refusal for a call that can't be read or has no state to work on, and a
 * sentence for one that was understood but can't be carried out.
 */
#include "core/commands.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "core/companion_state.hpp"
#include "support/fake_shell.hpp"
#include "support/runtime.hpp"

namespace corvantis::core {
namespace {

using nlohmann::json;
using Kind = shell::Reply::Kind;

class CommandsTest : public ::testing::Test {
protected:
    // The state must be registered before the first dispatch; the last test shows that a command
    // is refused without it.
    void SetUp() override {
        companion_ = &shell_.register_state(std::make_shared<Companion>());
        shell_.use_runtime(runtime_);
    }

    // Keeps the dispatcher's verdict beside the recorded reply, so a test can tell a name that was
    // not taken from a command that failed.
    struct Call {
        bool handled;
        testing::RecordedReply reply;
    };

    // window is the window the call claims to come from, "main" unless a test says otherwise.
    Call call(const std::string& command, json arguments = json::object(),
              const std::string& window = "main") {
        Call result{false, {}};
        auto invocation =
            testing::make_invocation(command, std::move(arguments), result.reply, window);
        result.handled = dispatch_command(shell_, invocation);
        return result;
    }

    // Returns a copy taken under the lock, so a test can compare fields without holding it. The
    // guard is dereferenced unchecked, so this must not be used after break_lock.
    CompanionState state() {
        auto guard = companion_->lock();
        return **guard;
    }

    // Leaves the lock broken by letting an exception unwind through a held guard, then swallows
    // the exception so the test continues.
    void break_lock() {
        try {
            auto guard = companion_->lock();
            throw std::runtime_error("holder failed");
        } catch (const std::runtime_error&) {
        }
    }

    testing::FakeShell shell_;
    support::Runtime runtime_{1};  // stopped before the shell goes
    Companion* companion_ = nullptr;
};

TEST_F(CommandsTest, SetAugmentChoicesTable) {
    // An id is "mayhem-" in lower case followed by 1 to 25 digits, and a list holds at most three
    // ids with no repeats. The rows with 25 and 26 digits, and with three and four ids, sit on
    // either side of those limits.
    const struct {
        const char* name;
        json ids;
        bool accepted;
    } cases[] = {
        {"empty list clears", json::array(), true},
        {"one digit", json::array({"mayhem-1"}), true},
        {"three distinct, 25 digits",
         json::array({"mayhem-1", "mayhem-22", "mayhem-1234567890123456789012345"}), true},
        {"prefix alone", json::array({"mayhem-"}), false},
        {"letter among the digits", json::array({"mayhem-12a4"}), false},
        {"capital M", json::array({"Mayhem-12"}), false},
        {"26 digits", json::array({"mayhem-12345678901234567890123456"}), false},
        {"four valid ids", json::array({"mayhem-1", "mayhem-2", "mayhem-3", "mayhem-4"}), false},
        {"same id twice", json::array({"mayhem-7", "mayhem-7"}), false},
    };
    for (const auto& c : cases) {
        {
            // Starts each row from a known id, so a refusal can be seen to keep it and the empty
            // list to remove it. The inner block releases the guard before the command is called.
            auto guard = companion_->lock();
            (*guard)->augmentChoices = {"mayhem-99"};
        }
        shell_.clear_records();
        auto result = call("set_augment_choices", {{"ids", c.ids}});
        ASSERT_TRUE(result.handled) << c.name;
        const auto answer = *result.reply.answer();
        if (c.accepted) {
            EXPECT_EQ(answer.kind, Kind::value) << c.name << ": " << answer;
            EXPECT_EQ(answer.text, "null") << c.name;
            EXPECT_EQ(state().augmentChoices, c.ids.get<std::vector<std::string>>()) << c.name;
            EXPECT_EQ(shell_.emissions_of("companion-state").size(), 1u) << c.name;
        } else {
            EXPECT_EQ(answer.kind, Kind::sentence) << c.name << ": " << answer;
            EXPECT_EQ(answer.text, "Choose up to three distinct augments") << c.name;
            EXPECT_EQ(state().augmentChoices, std::vector<std::string>{"mayhem-99"}) << c.name;
            EXPECT_TRUE(shell_.emissions().empty()) << c.name;
        }
    }
}

// A live connection blocks switching the preview on but not off, so a preview already running when
// a match starts can still be ended.
TEST_F(CommandsTest, PreviewDuringAMatch) {
    {
        auto guard = companion_->lock();
        (*guard)->connection = "live";
        (*guard)->preview = true;
    }
    auto on = call("set_preview", {{"enabled", true}});
    EXPECT_EQ(on.reply.answer()->kind, Kind::sentence);
    EXPECT_EQ(on.reply.answer()->text, "Preview is unavailable during a match");
    EXPECT_TRUE(shell_.emissions().empty());
    // The direct writes above don't raise the revision, and the refused call must not either. The
    // accepted call below then brings it from 0 to 1 along with its one event.
    EXPECT_EQ(state().revision, 0u);

    auto off = call("set_preview", {{"enabled", false}});
    EXPECT_EQ(off.reply.answer()->text, "null");
    EXPECT_FALSE(state().preview);
    ASSERT_EQ(shell_.emissions_of("companion-state").size(), 1u);
    EXPECT_EQ(state().revision, 1u);
}

// The second call changes nothing and still sends an event, giving two. Skipping the event for an
// unchanged value would break this.
TEST_F(CommandsTest, PreviewOutsideAMatchSendsEvenWithoutAChange) {
    call("set_preview", {{"enabled", true}});
    call("set_preview", {{"enabled", true}});
    EXPECT_TRUE(state().preview);
    EXPECT_EQ(shell_.emissions_of("companion-state").size(), 2u);
}

TEST_F(CommandsTest, IllTypedArgumentIsRefusedBeforeTheLock) {
    break_lock();
    // A broken lock would answer its own sentence; the reader must refuse first.
    const struct {
        const char* command;
        json arguments;
        const char* key;
    } cases[] = {
        {"set_preview", {{"enabled", 1}}, "enabled"},
        {"set_preview", json::object(), "enabled"},
        {"set_recording_shortcut", {{"enabled", "true"}}, "enabled"},
        {"set_augment_choices", {{"ids", json::array({1})}}, "ids"},
        {"set_augment_choices", {{"ids", "mayhem-1"}}, "ids"},
        {"set_overlay_visible", {{"visible", nullptr}}, "visible"},
    };
    // The message must name both the bad argument and the command. The rows cover a missing key, a
    // wrong type, a null, and a wrong element inside an array.
    for (const auto& c : cases) {
        auto result = call(c.command, c.arguments);
        ASSERT_TRUE(result.handled) << c.command;
        const auto answer = *result.reply.answer();
        EXPECT_EQ(answer.kind, Kind::refusal) << c.command << " " << c.arguments;
        EXPECT_NE(answer.text.find(c.key), std::string::npos) << answer;
        EXPECT_NE(answer.text.find(c.command), std::string::npos) << answer;
    }
    // A well-typed call gets the lock's sentence, which proves that the lock really was broken
    // during the refusals above.
    EXPECT_EQ(call("set_preview", {{"enabled", true}}).reply.answer()->text,
              "Companion state is unavailable");
}

TEST_F(CommandsTest, BrokenLockAnswersTheUnavailabilitySentence) {
    break_lock();
    // The list compiles because each pair has the same type, a C string and a json value. A new
    // row must keep to that, or the type of the list can't be deduced.
    for (auto [command, arguments] :
         {std::pair{"get_state", json::object()},
          std::pair{"set_preview", json{{"enabled", false}}},
          std::pair{"set_augment_choices", json{{"ids", json::array()}}},
          std::pair{"set_recording_shortcut", json{{"enabled", true}}}}) {
        auto result = call(command, arguments);
        EXPECT_EQ(result.reply.answer()->kind, Kind::sentence) << command;
        EXPECT_EQ(result.reply.answer()->text, "Companion state is unavailable") << command;
    }
    EXPECT_TRUE(shell_.emissions().empty());
}

TEST_F(CommandsTest, RecordingShortcutSetsAndClearsTheDeadlineWithoutAnEvent) {
    // The clock is read before and after the call, so the check needs no tolerance. If the
    // readings were 100.0 s and 100.2 s, the deadline would have to lie between 130.0 s and 130.2
    // s.
    const auto before = support::monotonic_now();
    EXPECT_EQ(call("set_recording_shortcut", {{"enabled", true}}).reply.answer()->text, "null");
    const auto deadline = state().recording_until;
    ASSERT_TRUE(deadline);
    EXPECT_GE(*deadline, before + std::chrono::seconds(30));
    EXPECT_LE(*deadline, support::monotonic_now() + std::chrono::seconds(30));
    call("set_recording_shortcut", {{"enabled", false}});
    EXPECT_FALSE(state().recording_until);
    EXPECT_TRUE(shell_.emissions().empty());
}

TEST_F(CommandsTest, NamesMatchExactly) {
    // Near misses in letter case, a trailing space, an extra letter or a hyphen must not be
    // matched. The arguments would suit set_preview, so the name is what the dispatcher turns
    // down.
    for (const char* name :
         {"Get_state", "get_State", "get_states", "GET_STATE", "set_preview ", "", "set-preview"}) {
        testing::RecordedReply reply;
        auto invocation = testing::make_invocation(name, {{"enabled", true}}, reply);
        EXPECT_FALSE(dispatch_command(shell_, invocation)) << name;
        // Unhandled calls are left to the shell, which still holds the reply.
        EXPECT_FALSE(invocation.reply.answered()) << name;
        EXPECT_EQ(reply.count(), 0u) << name;
    }
    EXPECT_TRUE(shell_.emissions().empty());
}

TEST_F(CommandsTest, EveryCommandOfTheTableAnswersExactlyOnce) {
    const char* sync[] = {"get_state",
                          "set_overlay_visible",
                          "set_preview",
                          "toggle_edit",
                          "reset_overlay",
                          "set_augment_choices",
                          "open_augments",
                          "set_preferences",
                          "close_companion",
                          "set_overlay_regions",
                          "cache_reference",
                          "cached_reference",
                          "set_recording_shortcut"};
    // One object serves all the commands, with keys that some don't use. Commands lacking a key
    // they need, such as close_companion without remember, may refuse, because the test counts
    // answers and ignores what they say.
    const json arguments = {{"visible", true},
                            {"enabled", false},
                            {"ids", json::array()},
                            {"patch", json::object()},
                            {"championId", 222}};
    // These must have answered by the time dispatch returns, so the count is read without waiting.
    for (const char* name : sync) {
        auto result = call(name, arguments);
        EXPECT_TRUE(result.handled) << name;
        EXPECT_EQ(result.reply.count(), 1u) << name;
    }
    // These may answer from the runtime, so the test waits for the reply before counting.
    for (const char* name : {"prepare_loadout", "import_loadout", "refresh_reference",
                             "check_update", "install_update"}) {
        auto result = call(name, arguments);
        EXPECT_TRUE(result.handled) << name;
        ASSERT_TRUE(result.reply.wait()) << name;
        EXPECT_EQ(result.reply.count(), 1u) << name;
    }
}

TEST_F(CommandsTest, MissingStateIsRefusedNamingFieldAndCommand) {
    // A separate shell with no registered state, so the command can't find what it works on and
    // must refuse instead of crashing.
    testing::FakeShell bare;
    testing::RecordedReply reply;
    auto invocation = testing::make_invocation("get_state", json::object(), reply);
    ASSERT_TRUE(dispatch_command(bare, invocation));
    EXPECT_EQ(reply.answer()->kind, Kind::refusal);
    EXPECT_NE(reply.answer()->text.find("get_state"), std::string::npos);
    EXPECT_NE(reply.answer()->text.find("companion"), std::string::npos);
}

}  // namespace
}  // namespace corvantis::core
