/*
 * Checks how a shortcut text such as "Ctrl+Shift+O" becomes modifier bits, a key and an id.
 * Parsing is strict, so one spelling exists for each part and the key comes last. The last two
 * tests check identity: the order of modifiers must not matter, while different shortcuts must
 * differ in value and in id.
 */
#include "shell/shortcut.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace corvantis::shell {

// Stands beside Shortcut and outside the unnamed namespace, where GoogleTest can find it to print
// a failed comparison.
std::ostream& operator<<(std::ostream& out, const Shortcut& shortcut) {
    return out << "{modifiers " << shortcut.modifiers << ", key " << shortcut.key << ", id "
               << shortcut.id << "}";
}

namespace {

TEST(ParseShortcutText, AcceptsTheThreeModifiersAndTheKnownKeys) {
    constexpr std::uint32_t ctrl = modifier_control, alt = modifier_alt, shift = modifier_shift;
    struct Case {
        const char* name;
        const char* text;
        // Modifiers combine as bits, and 0 means the key stands alone.
        std::uint32_t modifiers;
        const char* key;
    } cases[] = {
        {"control and a letter", "Ctrl+O", ctrl, "O"},
        {"three modifiers", "Ctrl+Alt+Shift+Z", ctrl | alt | shift, "Z"},
        {"digit key", "Alt+0", alt, "0"},
        {"first function key", "Ctrl+F1", ctrl, "F1"},
        {"last function key", "Shift+F12", shift, "F12"},
        {"a key alone", "F5", 0, "F5"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_shortcut_text(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.name << ": " << parsed.error();
        EXPECT_EQ(parsed->modifiers, c.modifiers) << c.name;
        EXPECT_EQ(parsed->key, c.key) << c.name;
    }
}

TEST(ParseShortcutText, RefusesOtherSpellingsRepeatsAndUnknownKeys) {
    // Near misses of accepted texts: F12 is the last function key, so F13 fails, and F05 fails
    // although F5 is a key. A repeated modifier is refused even with another one in between, which
    // plain or-ing of the bits would not notice.
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"empty text", ""},
        {"modifier only", "Ctrl+"},
        {"empty part", "Ctrl++O"},
        {"trailing plus", "Ctrl+O+"},
        {"key before modifier", "O+Ctrl"},
        {"two keys", "Ctrl+A+B"},
        {"a modifier given twice", "Ctrl+Ctrl+K"},
        {"a modifier given twice apart", "Shift+Alt+Shift+K"},
        {"long control spelling", "Control+O"},
        {"super", "Super+O"},
        {"lower-case modifier", "ctrl+O"},
        {"lower-case key", "Ctrl+o"},
        {"blanks around parts", "Ctrl + O"},
        {"named key", "Ctrl+Space"},
        {"function key zero", "Ctrl+F0"},
        {"function key above 12", "Ctrl+F13"},
        {"function key with leading zero", "Ctrl+F05"},
        {"punctuation key", "Ctrl+;"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(parse_shortcut_text(c.text).has_value()) << c.name;
    }
}

TEST(ParseShortcutText, EqualSetsGiveEqualValuesWhateverTheOrder) {
    // The same set in two orders has to give equal values, id included, so it counts as one
    // shortcut.
    auto a = parse_shortcut_text("Ctrl+Shift+O");
    auto b = parse_shortcut_text("Shift+Ctrl+O");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
}

TEST(ParseShortcutText, DifferentShortcutsGetDifferentIds) {
    // The texts vary the modifiers with the same key and the key with the same modifier, so an id
    // built from only one of the two would collide. "Ctrl+F1" and "Ctrl+1" catch one that loses
    // the "F".
    const char* texts[] = {"Ctrl+O", "Ctrl+Shift+O", "Alt+O", "Ctrl+P", "Ctrl+F1", "Ctrl+1", "O"};
    for (auto* first : texts) {
        for (auto* second : texts) {
            // Compares pointers, which is enough to skip an entry paired with itself because the
            // seven texts all differ.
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
