/*
 * Ties the live-data records to their JSON keys and parses whole bodies into them. Each JsonRecord
 * specialization pairs keys with member pointers, json_default marking the keys that may be
 * absent, and the parser finds the specialization by the record's type, also for nested records
 * such as Stats inside Active. The specializations must stay above the readers at the end, whose
 * calls make use of them.
 */
#include "league/live_records.hpp"

#include <tuple>

#include "support/json_record.hpp"

// Keys match exactly, other keys are skipped; a repeated key, a null or a wrong type refuses
// the record. Texts that may be absent read as empty.

namespace corvantis::support {

using league::live::Active;
using league::live::Game;
using league::live::Player;
using league::live::Scores;
using league::live::Stats;

template <>
struct JsonRecord<Stats> {
    static constexpr std::string_view name = "struct Stats";
    static constexpr auto fields = std::tuple{
        json_field("currentHealth", &Stats::currentHealth),
        json_field("maxHealth", &Stats::maxHealth),
    };
};

template <>
struct JsonRecord<Active> {
    static constexpr std::string_view name = "struct Active";
    // Both names may be absent here; a reading in which both are empty is refused later, by
    // derive_live_stats.
    static constexpr auto fields = std::tuple{
        json_field("riotId", &Active::riotId, json_default),
        json_field("summonerName", &Active::summonerName, json_default),
        json_field("level", &Active::level),
        json_field("currentGold", &Active::currentGold),
        json_field("championStats", &Active::championStats),
    };
};

template <>
struct JsonRecord<Scores> {
    static constexpr std::string_view name = "struct Scores";
    // None of these is marked json_default, so scores that lack one of the keys are refused.
    static constexpr auto fields = std::tuple{
        json_field("kills", &Scores::kills),         json_field("deaths", &Scores::deaths),
        json_field("assists", &Scores::assists),     json_field("creepScore", &Scores::creepScore),
        json_field("wardScore", &Scores::wardScore),
    };
};

template <>
struct JsonRecord<Player> {
    static constexpr std::string_view name = "struct Player";
    // Without rawChampionName the player is still read, and champion_key_of then gives an empty
    // key.
    static constexpr auto fields = std::tuple{
        json_field("riotId", &Player::riotId, json_default),
        json_field("summonerName", &Player::summonerName, json_default),
        json_field("championName", &Player::championName),
        json_field("rawChampionName", &Player::rawChampionName, json_default),
        json_field("position", &Player::position, json_default),
        json_field("scores", &Player::scores),
    };
};

template <>
struct JsonRecord<Game> {
    static constexpr std::string_view name = "struct Game";
    // An absent mapNumber reads as 0, while the mode and the time must be present.
    static constexpr auto fields = std::tuple{
        json_field("gameMode", &Game::gameMode),
        json_field("gameTime", &Game::gameTime),
        json_field("mapNumber", &Game::mapNumber, json_default),
    };
};

}  // namespace corvantis::support

namespace corvantis::league::live {

// The size limit is applied here as well as during the fetch, so it also holds for text that did
// not come through fetch_document.
Result<Active> read_active(std::string_view body) {
    return support::parse_record<Active>(body, document_limit);
}

Result<std::vector<Player>> read_players(std::string_view body) {
    return support::parse_record<std::vector<Player>>(body, document_limit);
}

Result<Game> read_game(std::string_view body) {
    return support::parse_record<Game>(body, document_limit);
}

}  // namespace corvantis::league::live
