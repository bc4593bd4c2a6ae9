#include "shell/shortcut.hpp"

#include <array>
#include <optional>

namespace corvantis::shell {
namespace {

std::optional<Modifier> modifier_named(std::string_view name) {
    if (name == "Ctrl")
        return modifier_control;
    if (name == "Alt")
        return modifier_alt;
    if (name == "Shift")
        return modifier_shift;
    return std::nullopt;
}

bool key_known(std::string_view name) {
    if (name.size() == 1)
        return (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9');
    static constexpr std::array<std::string_view, 12> function_keys{
        "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
    for (auto key : function_keys) {
        if (name == key)
            return true;
    }
    return false;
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
    std::size_t start = 0;
    for (auto plus = text.find('+'); plus != std::string_view::npos; plus = text.find('+', start)) {
        auto part = text.substr(start, plus - start);
        auto modifier = modifier_named(part);
        if (!modifier)
            return fail("Unknown modifier \"" + std::string(part) + "\"");
        // A repeated modifier is refused: the pages refuse it too, and a text one side takes
        // and the other refuses would freeze both windows on the defaults.
        if (shortcut.modifiers & *modifier)
            return fail("The modifier \"" + std::string(part) + "\" is given twice");
        shortcut.modifiers |= *modifier;
        start = plus + 1;
    }
    auto key = text.substr(start);
    if (!key_known(key))
        return fail("Unknown key \"" + std::string(key) + "\"");
    shortcut.key = std::string(key);
    shortcut.id = derive_id(shortcut.modifiers, shortcut.key);
    return shortcut;
}

}  // namespace corvantis::shell
