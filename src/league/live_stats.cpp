/*
 * Finds the local player in a reading and combines that player's entry with the active player's
 * and the game's figures in one flat LiveStats. The checks run in order, name, match, figures,
 * text lengths, and the first to fail ends the call with a diagnostic, so no partly filled result
 * is returned.
 */
#include "league/live_stats.hpp"

#include <cmath>
#include <initializer_list>

namespace corvantis::league {

namespace {

// Limits count bytes, not characters, and are inclusive: a name of 256 bytes passes, one of 257 is
// refused.
constexpr std::size_t name_limit = 256;
constexpr std::size_t champion_name_limit = 128;
constexpr std::size_t raw_champion_name_limit = 256;
constexpr std::size_t position_limit = 32;
constexpr std::size_t game_mode_limit = 64;

// Negative zero passes: it compares equal to 0.
bool usable_figure(double value) {
    // The comparison alone would let positive infinity through.
    return std::isfinite(value) && value >= 0;
}

}  // namespace

// "game_character_displayname_Ahri" gives "Ahri"; the bare prefix gives an empty key, just as a
// text without it does.
std::string champion_key_of(std::string_view raw_champion_name) {
    if (!raw_champion_name.starts_with(champion_key_prefix)) {
        return {};
    }
    return std::string(raw_champion_name.substr(champion_key_prefix.size()));
}

Result<LiveStats> derive_live_stats(const live::Reading& reading) {
    const auto& active = reading.active;
    // Decided once and used for both sides of the match, so a riotId is never compared with a
    // summonerName.
    const bool by_riot_id = !active.riotId.empty();
    const std::string& name = by_riot_id ? active.riotId : active.summonerName;
    if (name.empty() || name.size() > name_limit) {
        return fail("the local player has no usable name");
    }
    const live::Player* matched = nullptr;
    for (const auto& player : reading.players) {
        if ((by_riot_id ? player.riotId : player.summonerName) != name) {
            continue;
        }
        // The scan goes on after a match so that a second player with the same name is noticed
        // instead of the first being taken.
        if (matched) {
            return fail("several players carry the local player's name");
        }
        matched = &player;
    }
    if (!matched) {
        return fail("no player carries the local player's name");
    }
    // Only the doubles need this check, since the counts are unsigned integers.
    for (double figure :
         {active.currentGold, active.championStats.currentHealth, active.championStats.maxHealth,
          reading.game.gameTime, matched->scores.wardScore}) {
        if (!usable_figure(figure)) {
            return fail("a figure is negative or not finite");
        }
    }
    if (matched->championName.size() > champion_name_limit ||
        matched->rawChampionName.size() > raw_champion_name_limit ||
        matched->position.size() > position_limit ||
        reading.game.gameMode.size() > game_mode_limit) {
        return fail("a text is too long");
    }
    // riotId holds the summonerName when the active player has no riotId.
    return LiveStats{
        .riotId = name,
        .championName = matched->championName,
        .championKey = champion_key_of(matched->rawChampionName),
        .position = matched->position,
        .mapNumber = reading.game.mapNumber,
        .level = active.level,
        .kills = matched->scores.kills,
        .deaths = matched->scores.deaths,
        .assists = matched->scores.assists,
        .cs = matched->scores.creepScore,
        .gold = active.currentGold,
        .vision = matched->scores.wardScore,
        .gameTime = reading.game.gameTime,
        .gameMode = reading.game.gameMode,
        .health = active.championStats.currentHealth,
        .maxHealth = active.championStats.maxHealth,
    };
}

}  // namespace corvantis::league
