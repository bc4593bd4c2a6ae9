#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace corvantis::shell {

enum Modifier : std::uint32_t {
    modifier_shift = 1u << 0,
    modifier_control = 1u << 1,
    modifier_alt = 1u << 2,
};

// A global shortcut as the facility understands it. The same modifier set and key give
// equal values whatever the order of the modifiers in the text.
struct Shortcut {
    std::uint32_t modifiers = 0;
    std::string key;       // "A".."Z", "0".."9" or "F1".."F12"
    std::uint32_t id = 0;  // derived from modifiers and key
    friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

enum class ShortcutState { pressed, released };

// Text such as "Ctrl+Shift+O" to a shortcut, or a refusal. The facility knows the modifiers
// "Ctrl", "Alt" and "Shift", each at most once, and the keys "A" to "Z", "0" to "9" and "F1"
// to "F12", spelled exactly so and joined by "+" without blanks.
Result<Shortcut> parse_shortcut_text(std::string_view text);

}  // namespace corvantis::shell
