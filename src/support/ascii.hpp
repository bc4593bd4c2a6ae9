#pragma once

// Case folding of ASCII letters only, as protocol names (header names, process names) compare:
// no locale, and bytes outside A-Z left as they are.

#include <algorithm>
#include <string_view>

namespace corvantis::support {

constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b,
                              [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace corvantis::support
