#pragma once

// The three documents of the game's live client data that the live-data poller reads, as
// plain records, and their strict readers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace corvantis::league::live {

struct Stats {
    double currentHealth = 0;
    double maxHealth = 0;
};

// /liveclientdata/activeplayer
struct Active {
    std::string riotId;
    std::string summonerName;
    std::uint32_t level = 0;
    double currentGold = 0;
    Stats championStats;
};

struct Scores {
    std::uint32_t kills = 0;
    std::uint32_t deaths = 0;
    std::uint32_t assists = 0;
    std::uint32_t creepScore = 0;
    double wardScore = 0;
};

// One entry of /liveclientdata/playerlist
struct Player {
    std::string riotId;
    std::string summonerName;
    std::string championName;
    std::string rawChampionName;
    std::string position;
    Scores scores;
};

// /liveclientdata/gamestats
struct Game {
    std::string gameMode;
    double gameTime = 0;
    std::uint32_t mapNumber = 0;
};

// One successful reading of the three documents.
struct Reading {
    Active active;
    std::vector<Player> players;
    Game game;
};

// The most one document may hold; a body of exactly this size is read.
inline constexpr std::size_t document_limit = 262'144;

// Strict readers of a whole body (nothing but white space after the value). The error is a
// diagnostic, never shown.
Result<Active> read_active(std::string_view body);
Result<std::vector<Player>> read_players(std::string_view body);
Result<Game> read_game(std::string_view body);

}  // namespace corvantis::league::live
