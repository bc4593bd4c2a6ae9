#include "core/preference_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/fake_shell.hpp"

namespace corvantis::core {
namespace {

constexpr const char* rules = "Use Ctrl or Alt with a letter, number, or function key";

TEST(ShortcutTextRules, AcceptAndRefuseTable) {
    const struct {
        const char* text;
        bool allowed;
    } cases[] = {
        {"Ctrl+O", true},        {"Alt+9", true},    {"Ctrl+Alt+Shift+A", true},
        {"Alt+Shift+F12", true}, {"Ctrl+F1", true},  {"Ctrl+F05", true},
        {"Shift+O", false},      {"O", false},       {"Ctrl+o", false},
        {"Ctrl+F13", false},     {"Ctrl+F0", false}, {"Ctrl+F", true},
        {"Ctrl+Space", false},   {"Ctrl++O", false}, {"Ctrl+O+", false},
        {"Ctrl + O", false},     {"O+Ctrl", false},  {"CTRL+O", false},
        {"Control+O", false},    {"", false},        {"Ctrl+F99999999999999999999", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shortcut_text_allowed(c.text), c.allowed) << c.text;
    }
}

TEST(ShortcutTextRules, FortyBytesAreAllowedFortyOneAreNot) {
    // "Ctrl+Alt+Shift+" repeated modifiers keep every part valid.
    std::string forty = "Ctrl+Ctrl+Ctrl+Ctrl+Ctrl+Ctrl+Ctrl+Alt+O";
    ASSERT_EQ(forty.size(), 40u);
    EXPECT_TRUE(shortcut_text_allowed(forty));
    std::string forty_one = "Shift+" + std::string("Ctrl+Ctrl+Ctrl+Ctrl+Ctrl+Ctrl+Alt+O");
    ASSERT_EQ(forty_one.size(), 41u);
    EXPECT_FALSE(shortcut_text_allowed(forty_one));
}

TEST(ParseHotkeys, AnswersTheFirstBrokenRuleInTextOrder) {
    testing::FakeShell shell;
    shell.refuse_shortcut_text("Ctrl+F05");
    const struct {
        const char* name;
        Hotkeys hotkeys;
        std::string error;  // empty: accepted
    } cases[] = {
        {"defaults", {}, ""},
        {"same combination in another modifier order",
         {"Ctrl+Shift+O", "Shift+Ctrl+O", "Ctrl+Shift+A"},
         "Choose a different shortcut for each action"},
        {"invalid toggle beats a duplicate augments",
         {"Shift+O", "Ctrl+Shift+E", "Ctrl+Shift+E"},
         rules},
        {"facility refuses a text that passes the rules",
         {"Ctrl+F05", "Ctrl+Shift+E", "Ctrl+Shift+A"},
         "Invalid keyboard shortcut"},
        {"bad augments after good ones", {"Ctrl+1", "Alt+2", "Ctrl+Space"}, rules},
    };
    for (const auto& c : cases) {
        auto parsed = parse_hotkeys(shell, c.hotkeys);
        if (c.error.empty()) {
            ASSERT_TRUE(parsed) << c.name << ": " << parsed.error();
            EXPECT_NE((*parsed)[0], (*parsed)[1]) << c.name;
        } else {
            ASSERT_FALSE(parsed) << c.name;
            EXPECT_EQ(parsed.error(), c.error) << c.name;
        }
    }
}

TEST(ValidatePreferences, RulesInOrder) {
    testing::FakeShell shell;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const auto with = [](auto change) {
        Preferences p;
        change(p);
        return p;
    };
    const struct {
        const char* name;
        Preferences preferences;
        std::string error;
    } cases[] = {
        {"defaults", {}, ""},
        {"opacity 0.65", with([](Preferences& p) { p.opacity = 0.65; }), ""},
        {"opacity 1.0", with([](Preferences& p) { p.opacity = 1.0; }), ""},
        {"scale 0.8", with([](Preferences& p) { p.scale = 0.8; }), ""},
        {"scale 1.3", with([](Preferences& p) { p.scale = 1.3; }), ""},
        {"queue 2400 position ALL", with([](Preferences& p) {
             p.queueId = 2400;
             p.position = "ALL";
         }),
         ""},
        {"opacity 0.649", with([](Preferences& p) { p.opacity = 0.649; }),
         "Invalid companion preferences"},
        {"opacity NaN", with([](Preferences& p) { p.opacity = nan; }),
         "Invalid companion preferences"},
        {"scale NaN", with([](Preferences& p) { p.scale = nan; }), "Invalid companion preferences"},
        {"scale 1.31", with([](Preferences& p) { p.scale = 1.31; }),
         "Invalid companion preferences"},
        {"queue 440", with([](Preferences& p) { p.queueId = 440; }),
         "Invalid companion preferences"},
        {"champion 0", with([](Preferences& p) { p.championId = 0; }),
         "Invalid companion preferences"},
        {"position bottom in lower case", with([](Preferences& p) { p.position = "bottom"; }),
         "Invalid companion preferences"},
        {"close behavior Ask beats a bad opacity", with([](Preferences& p) {
             p.closeBehavior = "Ask";
             p.opacity = 0.1;
         }),
         "Invalid close behavior"},
        {"bad hotkey beats a bad close behavior", with([](Preferences& p) {
             p.hotkeys.edit = "E";
             p.closeBehavior = "never";
         }),
         rules},
    };
    for (const auto& c : cases) {
        auto valid = validate_preferences(shell, c.preferences);
        if (c.error.empty()) {
            EXPECT_TRUE(valid) << c.name << ": " << valid.error();
        } else {
            ASSERT_FALSE(valid) << c.name;
            EXPECT_EQ(valid.error(), c.error) << c.name;
        }
    }
}

}  // namespace
}  // namespace corvantis::core
