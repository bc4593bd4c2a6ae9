/*
 * Checks the loadout rules as plain function calls on JSON values and small structs, with no fake
 * client running and no state shared between tests. Together they follow an import: the runes
 * argument is read, page and spells are checked against the client's lists, the spells are put in
 * key order, and both become request bodies. The snapshot and equality tests cover values that are
 * kept or compared just as the client sent them.
 */
#include "league/loadout_rules.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "league/json_kind_equal.hpp"
#include "league/loadout_prepare.hpp"
#include "loadout_scene.hpp"
#include "support/json_record.hpp"

namespace corvantis::league {
namespace {

using nlohmann::json;

// scene_runes(): Precision keystone and rows 1-3, Domination rows 1 and 3, shards from rows 4, 5
// and 6.
Runes good_page() {
    return scene_runes();
}

TEST(LoadoutRules, RunePageCheckTable) {
    const json styles = testing::fake_rune_styles();
    const auto with = [](auto change) {
        Runes runes = good_page();
        change(runes);
        return runes;
    };
    const struct {
        const char* name;
        Runes runes;
        json styles;
        bool fits;
    } cases[] = {
        {"a page that fits", good_page(), styles, true},
        {"secondary from rows 3 and 1", with([](Runes& r) {
             // The good page has {8126, 8135}; the reversed pair is accepted too, so the secondary
             // perks may come in either row order, unlike the primary ones below.
             r.secondary = {8135, 8126};
         }),
         styles, true},
        {"two primary perks from row 1, none from row 2", with([](Runes& r) {
             // 9111 and 9101 share a row. The count of four is still right, so the check has to
             // look at the row of each perk and not just at how many there are.
             r.primary = {8005, 9111, 9101, 8014};
         }),
         styles, false},
        {"primary perks out of row order", with([](Runes& r) {
             r.primary = {8005, 9104, 9111, 8014};
         }),
         styles, false},
        {"the same secondary row twice", with([](Runes& r) {
             r.secondary = {8126, 8139};
         }),
         styles, false},
        {"a keystone of the secondary tree as a secondary perk", with([](Runes& r) {
             r.secondary = {8112, 8135};
         }),
         styles, false},
        {"a perk twice, in the trees of both rows", with([](Runes& r) {
             r.secondary = {8126, 9111};
         }),
         [&] {
             json copy = styles;
             // With 9111 added to slot 2 of the second style, 8126 and 9111 lie in different
             // secondary rows and both would fit there. What refuses the page is that 9111 is
             // already a primary perk.
             copy[1]["slots"][2]["perks"].push_back(9111);
             return copy;
         }(),
         false},
        {"one style for both trees", with([](Runes& r) {
             r.secondaryTree = 8000;
             // These are perks of style 8000 as well, so the refusal does not come from perks
             // missing in the secondary tree.
             r.secondary = {9101, 8017};
         }),
         styles, false},
        {"a row-6 shard as offense", with([](Runes& r) { r.shards.offense = 5011; }), styles,
         false},
        {"a flex shard in the defense row", with([](Runes& r) { r.shards.defense = 5010; }), styles,
         false},
        {"shards taken from a primary tree without shard rows", with([](Runes& r) {
             r.primaryTree = 8200;
             r.primary = {8214, 8224, 8210, 8237};
         }),
         styles, false},
        {"an unknown style", with([](Runes& r) { r.secondaryTree = 8400; }), styles, false},
        {"a style id written as text never matches", good_page(),
         [&] {
             json copy = styles;
             copy[0]["id"] = "8000";
             return copy;
         }(),
         false},
        {"a styles answer of null", good_page(), nullptr, false},
        {"an empty styles answer", good_page(), json::array(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_rune_page(c.runes, c.styles), c.fits) << c.name;
    }
}

TEST(LoadoutRules, SummonerSpellTable) {
    const json spells = testing::fake_summoner_spells();
    const struct {
        const char* name;
        SpellPair wanted;
        std::uint64_t level;
        const char* mode;
        bool available;
    } cases[] = {
        {"flash and ignite at level 9", {4, 14}, 9, "CLASSIC", true},
        {"ignite's unlock level exactly", {14, 4}, 9, "CLASSIC", true},
        {"one level below ignite's unlock", {4, 14}, 8, "CLASSIC", false},
        {"mark in ARAM", {4, 32}, 30, "ARAM", true},
        {"mark outside ARAM", {4, 32}, 30, "CLASSIC", false},
        {"the mode in other letter case", {4, 14}, 30, "classic", false},
        {"a spell the list does not hold", {4, 99}, 30, "CLASSIC", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_summoner_spells(c.wanted, spells, c.level, c.mode), c.available) << c.name;
    }
    // An entry that fails is passed over, so a later one with the same id may still qualify.
    const json twice = json::array({{{"id", 4}, {"summonerLevel", 40}, {"gameModes", {"CLASSIC"}}},
                                    {{"id", 4}, {"summonerLevel", 1}, {"gameModes", {"CLASSIC"}}},
                                    {{"id", 7}, {"summonerLevel", 1}, {"gameModes", {"CLASSIC"}}}});
    // At level 1 the first entry for 4 asks for level 40 and fails, the second asks for 1 and
    // passes, and so does the entry for 7. Stopping at the first matching id would give false.
    EXPECT_TRUE(check_summoner_spells({4, 7}, twice, 1, "CLASSIC"));
    EXPECT_FALSE(check_summoner_spells({4, 7}, json::array(), 30, "CLASSIC"));
}

TEST(LoadoutRules, SpellOrderKeepsASpellOnItsKey) {
    const struct {
        SpellPair wanted;
        SpellPair current;
        // The pair comes out swapped when the second wanted spell is on the first key or the first
        // wanted spell is on the second key; otherwise it stays as wanted. For {4,14} over {7,4},
        // spell 4 is on the second key and stays there, giving {14,4}.
        SpellPair keyed;
    } cases[] = {
        {{4, 14}, {4, 7}, {4, 14}},    // first already on the first key
        {{4, 14}, {14, 7}, {14, 4}},   // second sits on the first key
        {{4, 14}, {7, 4}, {14, 4}},    // first sits on the second key
        {{4, 14}, {11, 12}, {4, 14}},  // neither held
        {{4, 14}, {14, 4}, {14, 4}},   // both held, swapped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(order_summoner_spells(c.wanted, c.current), c.keyed)
            << c.wanted.first << "," << c.wanted.second << " over " << c.current.first << ","
            << c.current.second;
    }
    EXPECT_EQ(current_spell_id(json(4294967300ULL)), 4u);  // modulo 2^32
    // A negative number is not wrapped to 4294967292, and a real or a text is not converted: all
    // three become 0.
    EXPECT_EQ(current_spell_id(json(-4)), 0u);
    EXPECT_EQ(current_spell_id(json(4.0)), 0u);
    EXPECT_EQ(current_spell_id(json("4")), 0u);
}

TEST(LoadoutRules, GameModeFromQueueThenMap) {
    const struct {
        const char* name;
        json session;
        // No value and an empty text are different answers. An empty queue mode falls through to
        // the map, while an empty map mode is returned as it is; nullopt means that neither place
        // gave a text.
        std::optional<std::string> mode;
    } cases[] = {
        {"queue's mode first",
         {{"gameData", {{"queue", {{"gameMode", "ARAM"}}}}}, {"map", {{"gameMode", "KIWI"}}}},
         "ARAM"},
        {"an empty queue mode gives the map's",
         {{"gameData", {{"queue", {{"gameMode", ""}}}}}, {"map", {{"gameMode", "KIWI"}}}},
         "KIWI"},
        {"an empty map mode is still a mode", {{"map", {{"gameMode", ""}}}}, ""},
        {"neither a text",
         {{"gameData", {{"queue", {{"gameMode", 1}}}}}, {"map", nullptr}},
         std::nullopt},
        {"not an object", nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(current_game_mode(c.session), c.mode) << c.name;
    }
}

TEST(LoadoutRules, OwnPageIsTheStoredEditableCorvantisPage) {
    const json pages = json::array({
        {{"id", 7}, {"name", "Corvantis"}, {"isEditable", false}},
        {{"id", 8}, {"name", "My page"}, {"isEditable", true}},
        {{"id", 9}, {"name", "Corvantis"}, {"isEditable", true}},
    });
    EXPECT_EQ(find_own_rune_page(pages, 9), pages[2]);
    EXPECT_EQ(find_own_rune_page(pages, 7), std::nullopt) << "not editable";
    EXPECT_EQ(find_own_rune_page(pages, 8), std::nullopt) << "renamed by the player";
    EXPECT_EQ(find_own_rune_page(pages, std::nullopt), std::nullopt) << "nothing stored";
    EXPECT_EQ(find_own_rune_page(nullptr, 9), std::nullopt) << "no array";
}

TEST(LoadoutRules, RequestBodiesByteForByte) {
    // nlohmann::json keeps object keys sorted, which fixes their order in the text. The nine perk
    // ids are the four primary, the two secondary, then the offense, flex and defense shards.
    EXPECT_EQ(rune_page_body(good_page()).dump(),
              R"({"current":true,"name":"Corvantis","primaryStyleId":8000,)"
              R"("selectedPerkIds":[8005,9111,9104,8014,8126,8135,5005,5010,5013],)"
              R"("subStyleId":8100})");
    EXPECT_EQ(rune_page_body(good_page()).dump(), scene_page_body);
    EXPECT_EQ(spells_body({14, 4}).dump(), R"({"spell1Id":14,"spell2Id":4})");
}

TEST(LoadoutRules, RunesArgumentTakesExactlyItsKeys) {
    const auto read = [](const char* text) {
        // json::parse throws on malformed text, so a false result comes from read_record refusing
        // the shape, not from a typo in the JSON.
        return support::read_record<Runes>(json::parse(text)).has_value();
    };
    const auto shards = R"({"offense":5005,"flex":5010,"defense":5013})";
    const std::string object = std::string(R"({"primaryTree":8000,"secondaryTree":8100,)") +
                               R"("primary":[8005,9111,9104,8014],"secondary":[8126,8135],)" +
                               R"("shards":)" + shards + "}";
    EXPECT_TRUE(read(object.c_str()));
    // A record may also come as an array of values in field order, and the nested shards likewise:
    // offense, flex, defense.
    EXPECT_TRUE(read(R"([8000,8100,[8005,9111,9104,8014],[8126,8135],[5005,5010,5013]])"));
    // The first case drops the object's closing brace to append one more key. 4294967296 is 2^32,
    // one more than an unsigned 32-bit id can hold, and 5005.0 is refused although its value is
    // whole, because it is parsed as a real.
    const struct {
        const char* name;
        std::string text;
    } refused[] = {
        {"an unknown key", object.substr(0, object.size() - 1) + R"(,"note":1})"},
        {"an unknown shard key",
         R"([8000,8100,[8005,9111,9104,8014],[8126,8135],{"offense":1,"flex":2,"defense":3,"x":4}])"},
        {"a missing key", R"({"primaryTree":8000})"},
        {"three primary perks", R"([8000,8100,[8005,9111,9104],[8126,8135],[5005,5010,5013]])"},
        {"three secondary perks",
         R"([8000,8100,[8005,9111,9104,8014],[8126,8135,1],[5005,5010,5013]])"},
        {"four elements", R"([8000,8100,[8005,9111,9104,8014],[8126,8135]])"},
        {"an id past 32 bits",
         R"([4294967296,8100,[8005,9111,9104,8014],[8126,8135],[5005,5010,5013]])"},
        {"a negative id", R"([8000,8100,[8005,9111,9104,8014],[8126,-1],[5005,5010,5013]])"},
        {"a real id", R"([8000,8100,[8005,9111,9104,8014],[8126,8135],[5005.0,5010,5013]])"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(read(c.text.c_str())) << c.name;
    }
    EXPECT_FALSE(support::read_record<SpellPair>(json::parse("[4,14,7]")).has_value());
}

// nlohmann's own == converts between number kinds, so there 4 equals 4.0. json_kind_equal tells
// integers from reals, nested ones too, but json(4), stored signed, and a parsed 4, stored
// unsigned, still count as the same integer.
TEST(LoadoutRules, JsonEqualityByKind) {
    const struct {
        const char* name;
        json a;
        json b;
        bool equal;
    } cases[] = {
        {"4 is not 4.0", json::parse("4"), json::parse("4.0"), false},
        {"a non-negative and a negative integer", json::parse("1"), json::parse("-1"), false},
        {"the same integer built signed and parsed", json(4), json::parse("4"), true},
        {"-0 is 0", json::parse("-0"), json::parse("0"), true},
        {"texts byte for byte", json("Corvantis"), json("corvantis"), false},
        {"arrays in order", json::parse("[4,14]"), json::parse("[14,4]"), false},
        {"nested reals inside equal objects", json::parse(R"({"a":[1,{"b":2.5}]})"),
         json::parse(R"({"a":[1,{"b":2.5}]})"), true},
        {"a nested kind difference", json::parse(R"({"a":[1,{"b":2}]})"),
         json::parse(R"({"a":[1,{"b":2.0}]})"), false},
        {"an extra key", json::parse(R"({"a":1})"), json::parse(R"({"a":1,"b":null})"), false},
        {"null and null", nullptr, nullptr, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json_kind_equal(c.a, c.b), c.equal) << c.name;
    }
}

TEST(LoadoutRules, SnapshotsCopyTheValuesAsTheyCame) {
    const json pages = json::array({
        {{"id", 1}, {"current", false}, {"primaryStyleId", 8000}},
        "not a page",
        {{"id", 2}, {"current", 1}},
        {{"id", 3}, {"current", true}, {"primaryStyleId", 8100}, {"subStyleId", "x"}},
        {{"id", 4}, {"current", true}},
    });
    // The text entry and page 2, whose current is the number 1, are passed over; page 3 is the
    // first with a true flag, so page 4 is not taken. The "x" is copied although it is no number,
    // and the absent selectedPerkIds becomes null.
    EXPECT_EQ(snapshot_rune_page(pages),
              json({{"id", 3}, {"primary", 8100}, {"secondary", "x"}, {"perks", nullptr}}));
    EXPECT_EQ(snapshot_rune_page(json::array({{{"current", false}}})), nullptr);
    EXPECT_EQ(snapshot_rune_page(json::object()), nullptr);
    // The result has two places even when a spell or the whole object is missing, so the position
    // still tells spell 1 from spell 2.
    EXPECT_EQ(snapshot_spells({{"spell1Id", 4}}), json::parse("[4,null]"));
    EXPECT_EQ(snapshot_spells(nullptr), json::parse("[null,null]"));
}

}  // namespace
}  // namespace corvantis::league
