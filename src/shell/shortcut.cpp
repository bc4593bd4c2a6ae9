#include "shell/shortcut.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>

namespace corvantis::shell {
namespace {

std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks = " \t";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<Modifier> modifier_named(std::string_view name) {
    struct Spelling {
        std::string_view text;
        Modifier modifier;
    };
    static constexpr std::array spellings{
        Spelling{"Ctrl", modifier_control}, Spelling{"Control", modifier_control},
        Spelling{"Alt", modifier_alt},      Spelling{"Shift", modifier_shift},
        Spelling{"Super", modifier_super},
    };
    for (const auto& spelling : spellings) {
        if (equals_ignoring_case(name, spelling.text))
            return spelling.modifier;
    }
    return std::nullopt;
}

// The canonical name of a key, or none for a key the facility does not know.
std::optional<std::string> key_named(std::string_view name) {
    if (name.size() == 1) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return std::string(1, c);
        return std::nullopt;
    }
    if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3 && name[1] != '0') {
        unsigned number = 0;
        auto digits = name.substr(1);
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error == std::errc{} && end == digits.data() + digits.size() && number >= 1 &&
            number <= 24) {
            return "F" + std::to_string(number);
        }
        return std::nullopt;
    }
    static constexpr std::array<std::string_view, 15> named{
        "Space", "Enter",  "Tab",      "Escape", "Backspace", "Delete", "Insert", "Home",
        "End",   "PageUp", "PageDown", "Up",     "Down",      "Left",   "Right"};
    for (auto known : named) {
        if (equals_ignoring_case(name, known))
            return std::string(known);
    }
    return std::nullopt;
}

// FNV-1a over the modifier bits and the key name: equal shortcuts get equal ids.
std::uint32_t derive_id(std::uint32_t modifiers, std::string_view key) {
    std::uint32_t hash = 2166136261u;
    auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 16777619u;
    };
    mix(static_cast<unsigned char>(modifiers));
    for (char c : key)
        mix(static_cast<unsigned char>(c));
    return hash;
}

}  // namespace

Result<Shortcut> parse_shortcut_text(std::string_view text) {
    Shortcut shortcut;
    std::optional<std::string> key;
    std::size_t start = 0;
    while (true) {
        auto plus = text.find('+', start);
        auto part = trim(text.substr(start, plus == std::string_view::npos ? plus : plus - start));
        if (part.empty())
            return fail("A shortcut part is empty");
        if (key)
            return fail("The key must come last in a shortcut");
        if (auto modifier = modifier_named(part)) {
            shortcut.modifiers |= *modifier;
        } else if (auto named = key_named(part)) {
            key = std::move(named);
        } else {
            return fail("Unknown key or modifier \"" + std::string(part) + "\"");
        }
        if (plus == std::string_view::npos)
            break;
        start = plus + 1;
    }
    if (!key)
        return fail("A shortcut needs a key");
    shortcut.key = std::move(*key);
    shortcut.id = derive_id(shortcut.modifiers, shortcut.key);
    return shortcut;
}

}  // namespace corvantis::shell
