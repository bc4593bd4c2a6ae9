#pragma once

// The checks every message from a page passes before anything acts on it: size, JSON shape,
// the invocation key, and for the shell's own operations the known names and the grants of
// the calling window. Pure logic, so it is tested without a window.

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "shell/shell.hpp"
#include "support/result.hpp"

namespace corvantis::shell {

// Larger messages are refused unread: no page call needs more.
inline constexpr std::size_t max_page_message_bytes = 1024 * 1024;

enum class PageTarget {
    program,  // a command of the program, handed to the command handler
    window,   // "plugin:window|<operation>" on the calling window
    event,    // "plugin:event|<operation>"
};

struct PageCall {
    PageTarget target = PageTarget::program;
    std::string command;    // the whole name as the page sent it
    std::string operation;  // after the '|' for the shell's own operations
    nlohmann::json arguments = nlohmann::json::object();
};

struct PageMessageRules {
    std::string_view key;  // this run's invocation key
    // Whether `window`'s page may call the shell operation `command`.
    std::function<bool(std::string_view window, std::string_view command)> granted;
    std::size_t max_bytes = max_page_message_bytes;
};

// A message is a JSON object {"command": text, "arguments": object (optional), "key": text}.
// The error is the shell's own refusal, shown to the page as an Error.
Result<PageCall> check_page_message(std::string_view text, std::string_view window,
                                    const PageMessageRules& rules);

struct PageRoutes {
    // The program's command handler: true when it took the call (and its reply).
    std::function<bool(Invocation&)> program;
    // The shell's own operations, already checked against the grants.
    std::function<void(PageCall&, Reply)> shell_operation;
};

// Checks one message and hands it on with its one reply: a refused message, or a program
// command that the handler does not take, is answered with the shell's refusal.
void route_page_message(std::string_view text, std::string_view window,
                        const PageMessageRules& rules, const PageRoutes& routes, Reply reply);

// The shell operations a page can name at all; the grants decide which window may.
bool is_shell_operation(std::string_view command);

}  // namespace corvantis::shell
