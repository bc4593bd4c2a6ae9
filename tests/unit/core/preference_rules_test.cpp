/*
 * Checks the rules for preferences. shortcut_text_allowed judges the form of one text,
 * parse_hotkeys applies it to the three texts, has the shell's shortcut facility parse them and
 * compares the results, and validate_preferences adds the close behavior and the remaining ranges.
 * A broken rule is known by the sentence it answers, so the rows that combine two faults pin the
 * order of the checks.
 */
#include "core/preference_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "support/fake_shell.hpp"

namespace corvantis::core {
namespace {

constexpr const char* rules = "Use Ctrl or Alt with a letter, number, or function key";

// A text passes with Ctrl or Alt, modifiers first, exact letter case and no spaces. F0 and F13
// fall outside the function keys. F05 passes here although the facility refuses it later. The
// number in the last row is too large for a signed 64-bit integer and must still be refused
// cleanly.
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

TEST(ShortcutTextRules, FortyBytesPassTheTextRulesFortyOneDoNot) {
    testing::FakeShell shell;
    // Only repeated modifiers make texts this long, and the facility refuses a repeat.
    const std::string forty = "Ctrl+Ctrl+Ctrl+Ctrl+Ctrl+Ctrl+Ctrl+Alt+O";
    // Seven times five bytes for Ctrl+, four for Alt+ and one for O make forty; putting Shift+ in
    // place of one Ctrl+ adds the one byte more.
    const std::string forty_one = "Shift+Ctrl+Ctrl+Ctrl+Ctrl+Ctrl+Ctrl+Alt+O";
    ASSERT_EQ(forty.size(), 40u);
    ASSERT_EQ(forty_one.size(), 41u);
    EXPECT_TRUE(shortcut_text_allowed(forty));
    EXPECT_FALSE(shortcut_text_allowed(forty_one));
    // The sentence tells the stages apart: forty bytes get past the text rules and fail at the
    // facility, forty-one already fail the rules.
    auto parsed = parse_hotkeys(shell, {forty, "Alt+F11", "Alt+F12"});
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), "Invalid keyboard shortcut");
    parsed = parse_hotkeys(shell, {forty_one, "Alt+F11", "Alt+F12"});
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), rules);
}

// The same table drives the pages' tests (ui/tests/unit/hotkey-rules.test.ts): a text one side
// accepts and the other refuses would make the pages refuse every snapshot.
TEST(ShortcutTextRules, AgreeWithThePagesOnTheSharedTable) {
    testing::FakeShell shell;
    std::ifstream file(std::string(CORVANTIS_FIXTURES_DIR) + "/shortcut-texts.json");
    ASSERT_TRUE(file) << "the shared table is missing";
    const auto table = nlohmann::json::parse(file);
    // An empty table would let the loop pass without checking anything.
    ASSERT_FALSE(table.at("texts").empty());
    for (const auto& entry : table.at("texts")) {
        const auto text = entry.at("text").get<std::string>();
        Preferences preferences;
        // The two fixed texts are valid and different, so the entry's text decides the outcome.
        preferences.hotkeys = {text, "Alt+F11", "Alt+F12"};
        auto valid = validate_preferences(shell, preferences);
        EXPECT_EQ(valid.has_value(), entry.at("accepted").get<bool>())
            << "\"" << text << "\": " << (valid ? "accepted" : valid.error());
    }
}

// Each text is checked on its own before the three are compared, which is why an invalid toggle
// hides a duplicate further on. The comparison uses the parsed combinations, not the texts:
// Ctrl+Shift+O and Shift+Ctrl+O count as the same.
TEST(ParseHotkeys, AnswersTheFirstBrokenRuleInTextOrder) {
    testing::FakeShell shell;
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
        {"facility refuses a leading zero that passes the rules",
         {"Ctrl+F05", "Ctrl+Shift+E", "Ctrl+Shift+A"},
         "Invalid keyboard shortcut"},
        {"facility refuses a repeated modifier",
         {"Ctrl+Shift+O", "Ctrl+Ctrl+E", "Ctrl+Shift+A"},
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

// Hotkeys are checked first, then the close behavior, then the rest; the last two rows carry two
// faults each to show it. The limits belong to the range: opacity 0.65 and 1.0 pass, 0.649 does
// not.
TEST(ValidatePreferences, RulesInOrder) {
    testing::FakeShell shell;
    // NaN fails every ordered comparison, so a check for being below or above the limits alone
    // would accept it. As a constexpr value it can be read by the lambdas below without a capture.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Starts from valid defaults, so a row breaks only what its change touches.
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
