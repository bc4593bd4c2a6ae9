#include "shell/shortcut.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace corvantis::shell {

std::ostream& operator<<(std::ostream& out, const Shortcut& shortcut) {
    return out << "{modifiers " << shortcut.modifiers << ", key " << shortcut.key << ", id "
               << shortcut.id << "}";
}

namespace {

TEST(ParseShortcutText, AcceptsModifiersAndKeysInTheirCanonicalForm) {
    constexpr std::uint32_t ctrl = modifier_control, alt = modifier_alt, shift = modifier_shift,
                            super = modifier_super;
    struct Case {
        const char* name;
        const char* text;
        std::uint32_t modifiers;
        const char* key;
    } cases[] = {
        {"control and a letter", "Ctrl+O", ctrl, "O"},
        {"long control spelling", "Control+O", ctrl, "O"},
        {"three modifiers", "Ctrl+Alt+Shift+Z", ctrl | alt | shift, "Z"},
        {"super", "Super+1", super, "1"},
        {"digit key", "Alt+0", alt, "0"},
        {"lower-case letter is upper-cased", "Ctrl+o", ctrl, "O"},
        {"modifier case does not matter", "CTRL+shift+a", ctrl | shift, "A"},
        {"first function key", "Ctrl+F1", ctrl, "F1"},
        {"last function key", "Shift+F24", shift, "F24"},
        {"named key", "Ctrl+Space", ctrl, "Space"},
        {"named key in another case", "Alt+pageup", alt, "PageUp"},
        {"blanks around parts", "Ctrl + O", ctrl, "O"},
        {"a key alone", "F5", 0, "F5"},
        {"a modifier given twice", "Ctrl+Ctrl+K", ctrl, "K"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_shortcut_text(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.name << ": " << parsed.error();
        EXPECT_EQ(parsed->modifiers, c.modifiers) << c.name;
        EXPECT_EQ(parsed->key, c.key) << c.name;
    }
}

TEST(ParseShortcutText, RefusesWhatNamesNoSingleKnownKey) {
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"empty text", ""},
        {"modifier only", "Ctrl"},
        {"modifiers only", "Ctrl+Shift"},
        {"empty part", "Ctrl++O"},
        {"trailing plus", "Ctrl+O+"},
        {"key before modifier", "O+Ctrl"},
        {"two keys", "Ctrl+A+B"},
        {"unknown key", "Ctrl+Banana"},
        {"function key zero", "Ctrl+F0"},
        {"function key above 24", "Ctrl+F25"},
        {"function key with leading zero", "Ctrl+F05"},
        {"punctuation key", "Ctrl+;"},
        {"unknown modifier", "Hyper+O"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(parse_shortcut_text(c.text).has_value()) << c.name;
    }
}

TEST(ParseShortcutText, EqualSetsGiveEqualValuesWhateverTheOrder) {
    auto a = parse_shortcut_text("Ctrl+Shift+O");
    auto b = parse_shortcut_text("Shift+Ctrl+O");
    auto c = parse_shortcut_text("Control+shift+o");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(*a, *c);
}

TEST(ParseShortcutText, DifferentShortcutsGetDifferentIds) {
    const char* texts[] = {"Ctrl+O", "Ctrl+Shift+O", "Alt+O", "Ctrl+P", "Ctrl+F1", "Ctrl+1", "O"};
    for (auto* first : texts) {
        for (auto* second : texts) {
            if (first == second)
                continue;
            auto a = parse_shortcut_text(first);
            auto b = parse_shortcut_text(second);
            ASSERT_TRUE(a && b);
            EXPECT_NE(a->id, b->id) << first << " and " << second;
            EXPECT_NE(*a, *b) << first << " and " << second;
        }
    }
}

}  // namespace
}  // namespace corvantis::shell
