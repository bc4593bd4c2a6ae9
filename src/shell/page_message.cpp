/*
 * Turns a page's raw text into a typed call and passes its single reply to whoever will answer.
 * The checks stop at the first failure, and their order matters: size before parsing, the key
 * before the command name, known names before grants. route_page_message hands on a call only
 * after all of them passed, and moves the reply along with it.
 */
#include "shell/page_message.hpp"

#include <array>

namespace corvantis::shell {
namespace {

constexpr std::string_view window_prefix = "plugin:window|";
constexpr std::string_view event_prefix = "plugin:event|";

// Each entry must start with window_prefix or event_prefix: check_page_message takes a listed name
// without the window prefix for an event operation and cuts off the event prefix's length without
// looking.
constexpr std::array<std::string_view, 8> shell_operations{
    "plugin:event|listen",    "plugin:event|unlisten",         "plugin:window|start_dragging",
    "plugin:window|close",    "plugin:window|is_focused",      "plugin:window|is_maximized",
    "plugin:window|minimize", "plugin:window|toggle_maximize",
};

// Compares without an early exit, so the time taken says nothing about the key.
bool same_key(std::string_view given, std::string_view expected) {
    // The loop indexes both texts by the length of given, so unequal lengths must return before
    // it.
    if (given.size() != expected.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i) {
        // OR keeps every differing bit: 'a' against 'b' leaves 3, and equal bytes after it cannot
        // clear that.
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    }
    return difference == 0;
}

}  // namespace

bool is_shell_operation(std::string_view command) {
    for (auto known : shell_operations) {
        if (known == command)
            return true;
    }
    return false;
}

Result<PageCall> check_page_message(std::string_view text, std::string_view window,
                                    const PageMessageRules& rules) {
    if (text.size() > rules.max_bytes)
        return fail("The command is too large");
    // With exceptions turned off, bad JSON comes back as a discarded value, which the next test
    // catches.
    auto message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object())
        return fail("The command is malformed");

    auto key = message.find("key");
    // An empty rules.key refuses every message; otherwise an empty key from the page would compare
    // equal to it.
    if (rules.key.empty() || key == message.end() || !key->is_string() ||
        !same_key(key->get_ref<const std::string&>(), rules.key)) {
        return fail("The command was not sent by this application");
    }

    auto command = message.find("command");
    if (command == message.end() || !command->is_string() ||
        command->get_ref<const std::string&>().empty()) {
        return fail("The command has no name");
    }
    PageCall call;
    call.command = command->get<std::string>();

    auto arguments = message.find("arguments");
    if (arguments != message.end() && !arguments->is_null()) {
        if (!arguments->is_object()) {
            return fail("The arguments of command " + call.command + " are not an object");
        }
        call.arguments = std::move(*arguments);
    }

    // Program commands leave here with the default target and an empty operation, and without
    // asking for grants.
    if (!call.command.starts_with("plugin:"))
        return call;
    if (!is_shell_operation(call.command))
        return fail("Command " + call.command + " not found");
    // An unset granted refuses too, since calling an empty std::function throws.
    if (!rules.granted || !rules.granted(window, call.command)) {
        return fail("Command " + call.command + " not allowed for window " + std::string(window));
    }
    if (call.command.starts_with(window_prefix)) {
        call.target = PageTarget::window;
        call.operation = call.command.substr(window_prefix.size());
    } else {
        call.target = PageTarget::event;
        call.operation = call.command.substr(event_prefix.size());
    }
    return call;
}

void route_page_message(std::string_view text, std::string_view window,
                        const PageMessageRules& rules, const PageRoutes& routes, Reply reply) {
    auto call = check_page_message(text, window, rules);
    if (!call) {
        reply.refuse(call.error());
        return;
    }
    if (call->target != PageTarget::program) {
        if (routes.shell_operation) {
            routes.shell_operation(*call, std::move(reply));
        } else {
            reply.refuse("Command " + call->command + " not found");
        }
        return;
    }
    // The command is copied, not moved, because the refusal below still reads it.
    Invocation invocation{call->command, std::move(call->arguments), std::string(window),
                          std::move(reply)};
    // If the handler answered and still returned false, the refusal below is dropped, as the
    // reply's sink is already spent.
    bool handled = routes.program && routes.program(invocation);
    if (!handled)
        invocation.reply.refuse("Command " + call->command + " not found");
}

}  // namespace corvantis::shell
