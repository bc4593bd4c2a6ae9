// The live client data: the documents' readers and the derivation of the local player's figures.

#include <gtest/gtest.h>

#include <string>

#include "league/live_records.hpp"
#include "league/live_stats.hpp"
#include "support/fake_live_game.hpp"

namespace corvantis::league {
namespace {

using nlohmann::json;
using testing::LiveMatch;

// Sends bodies through the three readers as text, since what is checked is how JSON is spelled:
// 1.0 against 1, a repeated key, or text after the value would be lost in an already parsed
// document. The level rows sit on both sides of the 32-bit edge: 4294967295 is read, while
// 4294967296 is refused and does not wrap to 0. In the array form, fields are filled by position,
// so the third element, 12, becomes mapNumber.
TEST(LiveRecords, ReaderTable) {
    const json active = testing::active_player_document(LiveMatch{});
    const json game = testing::game_stats_document(LiveMatch{});
    // Takes the document by value, so each row edits its own copy and the shared active and game
    // documents stay as served. A nullptr value becomes JSON null, which is a present key and not
    // an absent one.
    auto with = [](json document, const char* key, json value) {
        document[key] = std::move(value);
        return document;
    };
    // Drops the key altogether, the counterpart to a null: an absent riotId reads as empty text,
    // whereas a null one refuses the whole document.
    auto without = [](json document, const char* key) {
        document.erase(key);
        return document;
    };
    const struct {
        const char* name;
        std::string body;
        // A plain function pointer is enough because the lambdas capture nothing. The view it
        // receives points into the row's own body, which outlives the call.
        bool (*read)(std::string_view);
        // The result expected from read, which is not the same as acceptance in every row: some
        // lambdas return a check on a field, such as mapNumber == 0.
        bool accepted;
    } cases[] = {
        {"active as served", active.dump(),
         [](std::string_view b) { return live::read_active(b).has_value(); }, true},
        {"null text refused", with(active, "riotId", nullptr).dump(),
         [](std::string_view b) { return live::read_active(b).has_value(); }, false},
        {"absent riotId is empty", without(active, "riotId").dump(),
         [](std::string_view b) { return live::read_active(b).value().riotId.empty(); }, true},
        {"level 2^32 refused", with(active, "level", 4294967296ull).dump(),
         [](std::string_view b) { return live::read_active(b).has_value(); }, false},
        {"level 2^32 - 1 accepted", with(active, "level", 4294967295ull).dump(),
         [](std::string_view b) { return live::read_active(b).has_value(); }, true},
        {"1.0 for an integer field refused", with(game, "mapNumber", 1.0).dump(),
         [](std::string_view b) { return live::read_game(b).has_value(); }, false},
        {"an integer for a real field", with(game, "gameTime", 12).dump(),
         [](std::string_view b) { return live::read_game(b).value().gameTime == 12; }, true},
        {"missing mapNumber is 0", without(game, "mapNumber").dump(),
         [](std::string_view b) { return live::read_game(b).value().mapNumber == 0; }, true},
        {"missing gameMode refused", without(game, "gameMode").dump(),
         [](std::string_view b) { return live::read_game(b).has_value(); }, false},
        {"a repeated key refused", R"({"gameMode":"A","gameMode":"B","gameTime":1})",
         [](std::string_view b) { return live::read_game(b).has_value(); }, false},
        {"array form", R"(["ARAM", 12.5, 12])",
         [](std::string_view b) { return live::read_game(b).value().mapNumber == 12; }, true},
        {"text after the value refused", game.dump() + " x",
         [](std::string_view b) { return live::read_game(b).has_value(); }, false},
        {"player list as served", testing::player_list_document(LiveMatch{}).dump(),
         [](std::string_view b) { return live::read_players(b).value().size() == 2; }, true},
        {"a player without scores refused", R"([{"championName":"Lux"}])",
         [](std::string_view b) { return live::read_players(b).has_value(); }, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.read(c.body), c.accepted) << c.name;
    }
}

TEST(LiveRecords, BodyLimitIsInclusive) {
    const std::string game = testing::game_stats_document(LiveMatch{}).dump();
    // Trailing spaces are legal JSON whitespace, so the padded document keeps its meaning and its
    // length alone decides the outcome.
    std::string exact = game + std::string(live::document_limit - game.size(), ' ');
    // Pins the limit as a literal too. Without this, a changed document_limit would move the
    // padding along with it and the test would still pass.
    ASSERT_EQ(exact.size(), 262'144u);
    EXPECT_TRUE(live::read_game(exact)) << "exactly 262,144 bytes";
    EXPECT_FALSE(live::read_game(exact + " ")) << "one byte more";
}

// Builds a reading by writing the three documents out and parsing them with the real readers, so
// the derivation starts from records that a fetch could deliver, defaults included.
live::Reading reading_of(const LiveMatch& match) {
    return {live::read_active(testing::active_player_document(match).dump()).value(),
            live::read_players(testing::player_list_document(match).dump()).value(),
            live::read_game(testing::game_stats_document(match).dump()).value()};
}

TEST(LiveStatsDerivation, FromTheScriptedMatch) {
    // Takes the third step of the script. value() requires that this step holds a match.
    LiveMatch match = testing::scripted_match()[2].value();
    auto stats = derive_live_stats(reading_of(match));
    ASSERT_TRUE(stats) << stats.error();
    // The values are given by position, so reordering LiveStats fields of like type would shift
    // figures here without a compile error. 1234.5 and 21.25 have exact binary forms, which lets
    // the comparison below do without a tolerance.
    const LiveStats expected{"Corvantis#EUW", "Jinx", "Jinx", "BOTTOM",  11,  11,  4, 2, 7, 180,
                             1234.5,          21.25,  1500,   "CLASSIC", 410, 1650};
    EXPECT_EQ(*stats, expected);
}

// Each row spoils one thing in a reading that is otherwise good. Player 1 is the local player,
// Jinx; with riotId empty, summonerName "Somebody" finds Lux instead. Exactly one player must
// match, so a duplicate is refused just like an empty list. Numbers must be finite and not
// negative, yet -0.0 passes because it does not compare below zero. A rawChampionName that yields
// no key is no failure: the figures are still derived, with an empty championKey.
TEST(LiveStatsDerivation, Table) {
    const struct {
        const char* name;
        void (*edit)(live::Reading&);
        bool accepted;
        // The expected championKey, compared for accepted rows; refused rows leave it empty.
        const char* key;
    } cases[] = {
        {"matched by summonerName when riotId is empty",
         [](live::Reading& r) {
             r.active.riotId.clear();
             r.active.summonerName = "Somebody";
         },
         true, "Lux"},
        {"two players with the name", [](live::Reading& r) { r.players.push_back(r.players[1]); },
         false, ""},
        {"an empty player list", [](live::Reading& r) { r.players.clear(); }, false, ""},
        {"no name at all",
         [](live::Reading& r) {
             r.active.riotId.clear();
             r.active.summonerName.clear();
         },
         false, ""},
        {"a name of 257 bytes",
         [](live::Reading& r) {
             r.active.riotId = std::string(257, 'n');
             // The player gets the same long name, so the match would still succeed and the length
             // is the one reason left to refuse.
             r.players[1].riotId = r.active.riotId;
         },
         false, ""},
        {"negative gold", [](live::Reading& r) { r.active.currentGold = -1; }, false, ""},
        {"negative zero ward score", [](live::Reading& r) { r.players[1].scores.wardScore = -0.0; },
         true, "Jinx"},
        {"negative ward score", [](live::Reading& r) { r.players[1].scores.wardScore = -0.5; },
         false, ""},
        {"infinite health", [](live::Reading& r) { r.active.championStats.maxHealth = 1.0 / 0.0; },
         false, ""},
        {"gameMode of 65 bytes", [](live::Reading& r) { r.game.gameMode = std::string(65, 'm'); },
         false, ""},
        {"position of 32 bytes",
         [](live::Reading& r) { r.players[1].position = std::string(32, 'p'); }, true, "Jinx"},
        {"the prefix alone gives an empty key",
         [](live::Reading& r) { r.players[1].rawChampionName = "game_character_displayname_"; },
         true, ""},
        {"no prefix gives an empty key",
         [](live::Reading& r) { r.players[1].rawChampionName = "Jinx"; }, true, ""},
        {"no rawChampionName gives an empty key",
         [](live::Reading& r) { r.players[1].rawChampionName.clear(); }, true, ""},
    };
    for (const auto& c : cases) {
        // A new reading for each row, because edit changes it in place and a shared one would
        // carry earlier damage into later rows.
        auto reading = reading_of(LiveMatch{});
        c.edit(reading);
        auto stats = derive_live_stats(reading);
        ASSERT_EQ(stats.has_value(), c.accepted) << c.name;
        if (stats) {
            EXPECT_EQ(stats->championKey, c.key) << c.name;
        }
    }
}

// Follows an absent map number through both stages: the reader fills in 0, and the derivation must
// take that 0 as a valid figure and not refuse it.
TEST(LiveStatsDerivation, MissingMapNumberGivesZero) {
    auto document = testing::game_stats_document(LiveMatch{});
    document.erase("mapNumber");
    auto reading = reading_of(LiveMatch{});
    reading.game = live::read_game(document.dump()).value();
    EXPECT_EQ(derive_live_stats(reading).value().mapNumber, 0u);
}

}  // namespace
}  // namespace corvantis::league
