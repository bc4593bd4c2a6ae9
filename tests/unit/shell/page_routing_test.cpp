/*
 * Follows a page message through route_page_message to the place that answers it. A message that
 * passes the check goes to the program handler or to the shell operation handler, and one that
 * fails is refused before either is called. The fixture counts the handler calls and collects the
 * answers, so each test can show who was asked and that the page got exactly one answer per
 * message. That single answer has to hold when a handler answers twice, answers late from another
 * thread or drops its reply.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "shell/page_message.hpp"

namespace corvantis::shell {
namespace {

constexpr std::string_view routing_key = "0123456789abcdefghij";

struct Answer {
    Reply::Kind kind;
    std::string text;
};

std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    return out << static_cast<int>(answer.kind) << ":" << answer.text;
}

// Collects every answer a reply gives, from whichever thread.
struct Answers {
    // Guards the list while replies write to it. The tests read the list without the lock, so they
    // must first make sure that no other thread can still answer.
    std::mutex mutex;
    std::vector<Answer> all;

    Reply reply() {
        // The callback keeps a pointer to this object, which therefore has to outlive the replies
        // made from it.
        return Reply([this](Reply::Kind kind, std::string text) {
            std::lock_guard lock(mutex);
            all.push_back({kind, std::move(text)});
        });
    }
};

std::string routed_message(std::string_view command, std::string_view given_key = routing_key) {
    return R"({"command":")" + std::string(command) + R"(","arguments":{},"key":")" +
           std::string(given_key) + R"("})";
}

// Grants everything, so in these tests a refusal can come only from the key, the message itself or
// the handlers.
PageMessageRules routing_rules() {
    return {.key = routing_key, .granted = [](std::string_view, std::string_view) { return true; }};
}

class PageRouting : public ::testing::Test {
protected:
    int program_calls = 0;
    int shell_calls = 0;
    std::string seen_window;
    // Takes no command by default; a test replaces it before calling route to play a particular
    // handler.
    std::function<bool(Invocation&)> program_body = [](Invocation&) { return false; };
    Answers answers;

    void route(const std::string& text, std::string_view window = "main") {
        PageRoutes routes{
            .program =
                [this](Invocation& invocation) {
                    // Counted before the body runs, so a command the handler declines still shows
                    // that it was asked.
                    ++program_calls;
                    seen_window = invocation.window;
                    return program_body(invocation);
                },
            .shell_operation =
                [this](PageCall&, Reply reply) {
                    ++shell_calls;
                    reply.resolve("null");
                },
        };
        // The routes live only for this call, but the reply may outlast it when a handler moves it
        // away.
        route_page_message(text, window, routing_rules(), routes, answers.reply());
    }
};

TEST_F(PageRouting, AWrongKeyReachesNoHandlerAndIsRefusedOnce) {
    // The wrong key has the same length as the right one, and the two messages would go to
    // different handlers if it were accepted.
    route(routed_message("get_state", "wrong-key-wrong-key!"));
    route(routed_message("plugin:event|listen", "wrong-key-wrong-key!"));
    EXPECT_EQ(program_calls, 0);
    EXPECT_EQ(shell_calls, 0);
    ASSERT_EQ(answers.all.size(), 2u);
    for (const auto& answer : answers.all)
        EXPECT_EQ(answer.kind, Reply::Kind::refusal) << answer;
}

TEST_F(PageRouting, MalformedMessagesReachNoHandler) {
    for (const std::string& text : std::vector<std::string>{
             "{", "null", "[]", std::string(max_page_message_bytes + 1, ' ')}) {
        route(text);
    }
    EXPECT_EQ(program_calls, 0);
    EXPECT_EQ(shell_calls, 0);
    // One refusal for each of the four texts; none may be dropped in silence, or the page would
    // wait for good.
    EXPECT_EQ(answers.all.size(), 4u);
}

TEST_F(PageRouting, ACommandTheHandlerDoesNotTakeIsRefusedByTheShellOnce) {
    route(routed_message("get_statee"));
    // The handler is asked first and says no by returning false; only then does the shell refuse
    // in its place.
    EXPECT_EQ(program_calls, 1);
    ASSERT_EQ(answers.all.size(), 1u);
    EXPECT_EQ(answers.all[0].kind, Reply::Kind::refusal);
    EXPECT_EQ(answers.all[0].text, "Command get_statee not found");
}

TEST_F(PageRouting, AHandledCommandGetsOnlyTheHandlersAnswer) {
    program_body = [](Invocation& invocation) {
        invocation.reply.reject("Companion state is unavailable");
        invocation.reply.resolve("null");  // dropped: the first answer wins
        return true;
    };
    route(routed_message("get_state"), "overlay");
    EXPECT_EQ(seen_window, "overlay");
    ASSERT_EQ(answers.all.size(), 1u);
    // A handler's reject arrives as a sentence, which keeps it apart from a refusal made by the
    // shell.
    EXPECT_EQ(answers.all[0].kind, Reply::Kind::sentence);
    EXPECT_EQ(answers.all[0].text, "Companion state is unavailable");
}

TEST_F(PageRouting, AHandlerThatAnswersButSaysNotHandledStillGivesOneAnswer) {
    program_body = [](Invocation& invocation) {
        invocation.reply.resolve("1");
        // False normally makes the shell refuse, but here the reply is already used, so the value
        // "1" stays the only answer.
        return false;
    };
    route(routed_message("get_state"));
    ASSERT_EQ(answers.all.size(), 1u);
    EXPECT_EQ(answers.all[0].kind, Reply::Kind::value);
}

TEST_F(PageRouting, AnAnswerFromAnotherThreadArrivesOnce) {
    std::thread worker;
    program_body = [&worker](Invocation& invocation) {
        // Moving the reply out keeps the call open after the handler returns. The lambda is
        // mutable because resolve changes the captured reply.
        worker =
            std::thread([reply = std::move(invocation.reply)]() mutable { reply.resolve("42"); });
        return true;
    };
    route(routed_message("check_update"));
    // Joining before the checks guarantees that the answer has arrived and that nothing else
    // touches the list.
    worker.join();
    ASSERT_EQ(answers.all.size(), 1u);
    EXPECT_EQ(answers.all[0].kind, Reply::Kind::value);
    EXPECT_EQ(answers.all[0].text, "42");
}

TEST_F(PageRouting, AReplyDroppedUnansweredRefusesTheCall) {
    program_body = [](Invocation& invocation) {
        // The moved reply is destroyed at the end of the handler without an answer. Its destructor
        // then has to refuse, because returning true tells the shell that the handler took care of
        // the call.
        Reply taken = std::move(invocation.reply);
        return true;
    };
    route(routed_message("prepare_loadout"));
    ASSERT_EQ(answers.all.size(), 1u);
    EXPECT_EQ(answers.all[0].kind, Reply::Kind::refusal);
}

TEST_F(PageRouting, GrantedShellOperationsGoToTheShellNotTheProgram) {
    route(routed_message("plugin:window|close"));
    EXPECT_EQ(shell_calls, 1);
    EXPECT_EQ(program_calls, 0);
    EXPECT_EQ(answers.all.size(), 1u);
}

}  // namespace
}  // namespace corvantis::shell
