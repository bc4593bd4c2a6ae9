#pragma once

// Taking a command's inputs. A missing shared state, or a missing or ill-typed argument, is
// refused with the shell's own message naming the field or key and the command; nothing is
// touched then.

#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"
#include "support/json_record.hpp"
#include "support/result.hpp"

namespace corvantis::core {

template <class T>
Result<T> command_argument(const shell::Invocation& invocation, std::string_view key) {
    const auto& arguments = invocation.arguments;
    auto found = arguments.is_object() ? arguments.find(key) : arguments.end();
    if (found == arguments.end()) {
        return fail("command " + invocation.command + " missing required key " + std::string(key));
    }
    auto value = support::read_record<T>(*found);
    if (!value) {
        return fail("invalid args `" + std::string(key) + "` for command `" + invocation.command +
                    "`: " + value.error());
    }
    return value;
}

// Absent or null: none.
template <class T>
Result<std::optional<T>> optional_command_argument(const shell::Invocation& invocation,
                                                   std::string_view key) {
    const auto& arguments = invocation.arguments;
    auto found = arguments.is_object() ? arguments.find(key) : arguments.end();
    if (found == arguments.end() || found->is_null()) {
        return std::optional<T>();
    }
    auto value = command_argument<T>(invocation, key);
    if (!value) {
        return std::unexpected(value.error());
    }
    return std::optional<T>(std::move(*value));
}

template <class T>
Result<T*> command_state_argument(shell::Shell& shell, const shell::Invocation& invocation,
                                  std::string_view field) {
    if (auto* state = shell.find_managed_state<T>()) {
        return state;
    }
    return fail("state not managed for field `" + std::string(field) + "` on command `" +
                invocation.command + "`");
}

}  // namespace corvantis::core
