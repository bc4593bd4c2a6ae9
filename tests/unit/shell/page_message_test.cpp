/*
 * Checks the gate that a message from a page passes before anything acts on it. The helpers build
 * a message text and a rule set with a key and a grant function, and check_page_message either
 * returns a call with target, command, operation and arguments or an error. The tests cover the
 * key, the grants per window, the JSON shape, the treatment of arguments and the size limit. Most
 * of them change one part of an otherwise acceptable message, so that the part under test decides
 * the result.
 */
#include "shell/page_message.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace corvantis::shell {
namespace {

// Contains no quote or backslash, so the helpers can paste it into JSON text without escaping.
constexpr std::string_view key = "rT9.x-Z:0+a=b^c!d/e*";

// The grants of the configuration: three operations for both windows, the rest for "main".
bool granted(std::string_view window, std::string_view command) {
    // Built on the first call and kept, since the function is asked again for each shell operation
    // under test.
    static const std::set<std::pair<std::string, std::string>, std::less<>> grants = [] {
        std::set<std::pair<std::string, std::string>, std::less<>> all;
        for (auto* command :
             {"plugin:event|listen", "plugin:event|unlisten", "plugin:window|start_dragging"}) {
            all.emplace("main", command);
            all.emplace("overlay", command);
        }
        for (auto* command :
             {"plugin:window|close", "plugin:window|is_focused", "plugin:window|is_maximized",
              "plugin:window|minimize", "plugin:window|toggle_maximize"}) {
            all.emplace("main", command);
        }
        return all;
    }();
    // The whole pair has to match, so an unknown window or a command with one extra blank is not
    // granted.
    return grants.contains(std::pair<std::string, std::string>(window, command));
}

// Leaves max_bytes at its default; the limit test overrides it on its own copy.
PageMessageRules rules() {
    return {.key = key, .granted = granted};
}

// The arguments are pasted in as raw JSON while command and key are put between quotes. That lets
// a test pass an array, a text or a repeated member as arguments.
std::string message(std::string_view command, std::string_view arguments = "{}",
                    std::string_view given_key = key) {
    return R"({"command":")" + std::string(command) + R"(","arguments":)" + std::string(arguments) +
           R"(,"key":")" + std::string(given_key) + R"("})";
}

TEST(PageMessage, ProgramCommandsPassWithTheirArgumentsForEitherWindow) {
    // The grant function knows no "set_preview" and would say no to it. The command passes all the
    // same, because grants apply to shell operations and not to the program's own commands.
    for (auto* window : {"main", "overlay"}) {
        auto call =
            check_page_message(message("set_preview", R"({"enabled":true})"), window, rules());
        ASSERT_TRUE(call.has_value()) << window << ": " << call.error();
        EXPECT_EQ(call->target, PageTarget::program) << window;
        EXPECT_EQ(call->command, "set_preview") << window;
        EXPECT_EQ(call->arguments, nlohmann::json({{"enabled", true}})) << window;
    }
}

TEST(PageMessage, AMissingOrWrongKeyIsRefusedWhateverTheCommand) {
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"wrong key", message("get_state", "{}", "rT9.x-Z:0+a=b^c!d/e?")},
        {"key of another length", message("get_state", "{}", "rT9.x")},
        {"empty key", message("get_state", "{}", "")},
        {"no key", R"({"command":"get_state","arguments":{}})"},
        {"key not a text", R"({"command":"get_state","arguments":{},"key":12})"},
        {"wrong key on a shell operation",
         message("plugin:event|listen", R"({"event":"x"})", "nope")},
    };
    for (const auto& c : cases) {
        auto call = check_page_message(c.text, "main", rules());
        EXPECT_FALSE(call.has_value()) << c.name;
    }
}

TEST(PageMessage, AShellThatHasNoKeyAcceptsNothing) {
    // The message carries an empty key as well, so a plain comparison would find the two equal. An
    // empty key in the rules has to refuse by itself.
    PageMessageRules keyless{.key = "", .granted = granted};
    EXPECT_FALSE(check_page_message(message("get_state", "{}", ""), "main", keyless).has_value());
}

TEST(PageMessage, ShellOperationsFollowTheGrantsOfTheCallingWindow) {
    // The "overlay" window may drag itself and use events, but the other window operations are
    // refused there although "main" has them. The last rows use operations that no window was
    // granted, and one granted name with a trailing blank.
    struct Case {
        const char* window;
        const char* command;
        bool allowed;
    } cases[] = {
        {"main", "plugin:window|close", true},
        {"main", "plugin:window|minimize", true},
        {"main", "plugin:window|toggle_maximize", true},
        {"main", "plugin:window|is_focused", true},
        {"main", "plugin:window|is_maximized", true},
        {"main", "plugin:window|start_dragging", true},
        {"main", "plugin:event|listen", true},
        {"overlay", "plugin:window|start_dragging", true},
        {"overlay", "plugin:event|listen", true},
        {"overlay", "plugin:event|unlisten", true},
        {"overlay", "plugin:window|close", false},
        {"overlay", "plugin:window|minimize", false},
        {"overlay", "plugin:window|toggle_maximize", false},
        {"overlay", "plugin:window|is_focused", false},
        {"overlay", "plugin:window|is_maximized", false},
        {"another", "plugin:event|listen", false},
        {"main", "plugin:window|set_size", false},
        {"main", "plugin:shell|open", false},
        {"main", "plugin:window|close ", false},
    };
    for (const auto& c : cases) {
        auto call = check_page_message(message(c.command), c.window, rules());
        EXPECT_EQ(call.has_value(), c.allowed) << c.window << " " << c.command;
    }
}

TEST(PageMessage, AGrantedShellOperationNamesItsTargetAndOperation) {
    auto window = check_page_message(message("plugin:window|start_dragging"), "overlay", rules());
    ASSERT_TRUE(window.has_value()) << window.error();
    // The command splits into the target after "plugin:" and the operation after the bar, so
    // "plugin:window|start_dragging" gives window and "start_dragging".
    EXPECT_EQ(window->target, PageTarget::window);
    EXPECT_EQ(window->operation, "start_dragging");

    auto event =
        check_page_message(message("plugin:event|unlisten", R"({"id":3})"), "main", rules());
    ASSERT_TRUE(event.has_value()) << event.error();
    EXPECT_EQ(event->target, PageTarget::event);
    EXPECT_EQ(event->operation, "unlisten");
    EXPECT_EQ(event->arguments, nlohmann::json({{"id", 3}}));
}

TEST(PageMessage, MalformedMessagesAreRefused) {
    // The rows that are complete objects carry the right key, so their refusal comes from the
    // shape and not from the key.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"not JSON", "get_state"},
        {"truncated JSON", R"({"command":"get_state","key":")" + std::string(key)},
        {"empty", ""},
        {"an array", "[1,2]"},
        {"a string", R"("get_state")"},
        {"no command", R"({"arguments":{},"key":")" + std::string(key) + R"("})"},
        {"command not a text",
         R"({"command":7,"arguments":{},"key":")" + std::string(key) + R"("})"},
        {"empty command", message("")},
        {"arguments an array", message("get_state", "[1]")},
        {"arguments a text", message("get_state", R"("x")")},
        {"text after the object", message("get_state") + " {}"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(check_page_message(c.text, "main", rules()).has_value()) << c.name;
    }
}

TEST(PageMessage, AbsentOrNullArgumentsAreAnEmptyObject) {
    // Handlers can rely on an object in both cases and need no check for null.
    for (std::string text :
         {R"({"command":"get_state","key":")" + std::string(key) + R"("})",
          R"({"command":"get_state","arguments":null,"key":")" + std::string(key) + R"("})"}) {
        auto call = check_page_message(text, "main", rules());
        ASSERT_TRUE(call.has_value()) << text << ": " << call.error();
        EXPECT_EQ(call->arguments, nlohmann::json::object()) << text;
    }
}

TEST(PageMessage, ARepeatedArgumentKeyIsSeenOnceWithItsLastValue) {
    // The check and the handler must see the same single value, here true, the later of the two.
    auto call = check_page_message(message("set_preview", R"({"enabled":false,"enabled":true})"),
                                   "main", rules());
    ASSERT_TRUE(call.has_value()) << call.error();
    EXPECT_EQ(call->arguments, nlohmann::json({{"enabled", true}}));
}

TEST(PageMessage, MessagesAboveTheLimitAreRefusedAndAtTheLimitPass) {
    std::string base = message("get_state", R"({"pad":""})");
    // The message with an empty pad has 75 bytes, which leaves 4021 for the filling. No character
    // of the filling needs escaping, so each adds exactly one byte.
    std::size_t fill = 4096 - base.size();
    std::string at_limit = message("get_state", R"({"pad":")" + std::string(fill, 'x') + R"("})");
    // Stops here if the sum is off, since the two checks below mean something only at exactly 4096
    // bytes.
    ASSERT_EQ(at_limit.size(), 4096u);
    PageMessageRules small = rules();
    small.max_bytes = 4096;
    EXPECT_TRUE(check_page_message(at_limit, "main", small).has_value());
    // A trailing blank is allowed in JSON, so the length is the only reason left for the refusal.
    EXPECT_FALSE(check_page_message(at_limit + " ", "main", small).has_value());

    // The filling alone is as long as the default limit, so the JSON around it pushes the message
    // over.
    std::string huge =
        message("get_state", R"({"pad":")" + std::string(max_page_message_bytes, 'x') + R"("})");
    EXPECT_FALSE(check_page_message(huge, "main", rules()).has_value());
}

}  // namespace
}  // namespace corvantis::shell
