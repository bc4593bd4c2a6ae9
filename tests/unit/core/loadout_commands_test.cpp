/*
 * Sends prepare_loadout and import_loadout through the command dispatcher and checks the single
 * reply each call gives. A reply is a sentence when the selection does not permit the action, a
 * refusal when the arguments or the registered state do not fit, or a value that carries JSON
 * text. An import is compared with the baseline in ImportSlot, so tests set that slot directly to
 * choose how far a call gets. Companion supplies the preferences, and both states have to be
 * registered in the shell before a command runs.
 */
#include "core/loadout_commands.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/commands.hpp"
#include "core/companion_state.hpp"
#include "core/shared_states.hpp"
#include "support/fake_shell.hpp"
#include "support/runtime.hpp"

namespace corvantis::core {
namespace {

using nlohmann::json;
using Kind = shell::Reply::Kind;

// The parts of the loadout commands that answer before any League client request.
class LoadoutCommandsTest : public ::testing::Test {
protected:
    // The pointers refer to the objects the shell holds, so a test can change exactly what the
    // commands will read.
    void SetUp() override {
        companion_ = &shell_.register_state(std::make_shared<Companion>());
        slot_ = &shell_.register_state(std::make_shared<ImportSlot>());
        shell_.use_runtime(runtime_);
    }

    // The answer may arrive from the runtime, so this waits before it counts. Waiting also keeps
    // the local reply alive until the command has used it, and the count catches a command that
    // answers twice.
    testing::RecordedReply::Answer call(const std::string& command, json arguments,
                                        const std::string& window = "main") {
        testing::RecordedReply reply;
        auto invocation = testing::make_invocation(command, std::move(arguments), reply, window);
        EXPECT_TRUE(dispatch_command(shell_, invocation));
        EXPECT_TRUE(reply.wait()) << command;
        EXPECT_EQ(reply.count(), 1u) << command;
        return *reply.answer();
    }

    // A complete, well-formed rune page, built anew for each caller so that a test may alter its
    // copy.
    static json runes() {
        return json::parse(
            R"({"primaryTree":8000,"secondaryTree":8100,"primary":[8005,9111,9104,8014],
                               "secondary":[8126,8135],"shards":{"offense":5005,"flex":5010,"defense":5013}})");
    }

    testing::FakeShell shell_;
    support::Runtime runtime_{1};  // stopped before the shell goes
    Companion* companion_ = nullptr;
    ImportSlot* slot_ = nullptr;
};

TEST_F(LoadoutCommandsTest, OnlyTheMainWindowWithASelectionMayCall) {
    // A baseline from another selection serves as a marker: a call turned away for its window or
    // its ids must leave session 9 in place.
    slot_->baseline = ImportBaseline{
        .page = nullptr, .spells = json::parse("[1,2]"), .sessionId = 9, .championId = 9};
    // Each case breaks one condition, either the calling window or one id. Zero is a well-formed
    // number that means no selection, so it earns the sentence and not a refusal.
    const struct {
        const char* command;
        json arguments;
        const char* window;
    } cases[] = {
        {"prepare_loadout", {{"sessionId", 4821}, {"championId", 222}}, "overlay"},
        {"prepare_loadout", {{"sessionId", 0}, {"championId", 222}}, "main"},
        {"import_loadout", {{"sessionId", 4821}, {"championId", 222}}, "overlay"},
        {"import_loadout", {{"sessionId", 4821}, {"championId", 0}}, "main"},
    };
    for (const auto& c : cases) {
        const auto answer = call(c.command, c.arguments, c.window);
        EXPECT_EQ(answer.kind, Kind::sentence) << c.command << " " << c.arguments;
        EXPECT_EQ(answer.text, "Select a champion first.") << c.command << " " << c.arguments;
        EXPECT_EQ(slot_->baseline->sessionId, 9u);
    }
}

// Each case spoils one argument: a negative id, a missing id, an unknown key among the runes, one
// spell instead of two, and a negative spell. The refusal has to name both the argument and the
// command.
TEST_F(LoadoutCommandsTest, IllFormedArgumentsAreRefusedByTheShell) {
    // The rest of the page stays complete, so the unknown key is the one thing to refuse.
    auto extra = runes();
    extra["note"] = 1;
    const struct {
        json arguments;
        const char* key;
    } cases[] = {
        {{{"sessionId", -1}, {"championId", 222}}, "sessionId"},
        {{{"sessionId", 4821}}, "championId"},
        {{{"sessionId", 4821}, {"championId", 222}, {"runes", extra}}, "runes"},
        {{{"sessionId", 4821}, {"championId", 222}, {"spells", json::array({4})}}, "spells"},
        {{{"sessionId", 4821}, {"championId", 222}, {"spells", json::array({4, -14})}}, "spells"},
    };
    for (const auto& c : cases) {
        const auto answer = call("import_loadout", c.arguments);
        EXPECT_EQ(answer.kind, Kind::refusal) << c.arguments;
        EXPECT_NE(answer.text.find(c.key), std::string::npos) << answer;
        EXPECT_NE(answer.text.find("import_loadout"), std::string::npos) << answer;
    }
}

TEST_F(LoadoutCommandsTest, ImportAnswersBeforeTheClientWhereItCan) {
    const json arguments = {
        {"sessionId", 4821}, {"championId", 222}, {"runes", runes()}, {"spells", nullptr}};
    // The slot is still empty, so no baseline matches session 4821 and champion 222, and the
    // import stops there. The null spells passed the argument check, or this would be a refusal.
    auto answer = call("import_loadout", arguments);
    EXPECT_EQ(answer.kind, Kind::sentence);
    EXPECT_EQ(answer.text, "Selection changed; your loadout was left alone");

    // Now the baseline matches both ids. With autoRunes off and no spells given, nothing is left
    // to import, so the command answers without needing the client.
    slot_->baseline = ImportBaseline{
        .page = nullptr, .spells = json::parse("[4,14]"), .sessionId = 4821, .championId = 222};
    (**companion_->lock()).preferences.autoRunes = false;
    answer = call("import_loadout", arguments);
    EXPECT_EQ(answer.kind, Kind::value);
    // A value is JSON text, so the expected string includes its own quotation marks.
    EXPECT_EQ(answer.text, R"("No complete loadout available.")");
}

TEST_F(LoadoutCommandsTest, WithoutTheSlotTheShellRefuses) {
    // This shell has a runtime but neither of the two states. The arguments are well formed, so
    // the refusal must come from what is not registered.
    testing::FakeShell bare;
    bare.use_runtime(runtime_);
    testing::RecordedReply reply;
    auto invocation = testing::make_invocation("prepare_loadout",
                                               {{"sessionId", 4821}, {"championId", 222}}, reply);
    ASSERT_TRUE(dispatch_command(bare, invocation));
    ASSERT_TRUE(reply.wait());
    EXPECT_EQ(reply.answer()->kind, Kind::refusal);
    EXPECT_NE(reply.answer()->text.find("imports"), std::string::npos);
}

}  // namespace
}  // namespace corvantis::core
