#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "league/live_records.hpp"
#include "support/result.hpp"

namespace corvantis::league {

// The local player's figures of the running match, from the game's live client data.
struct LiveStats {
    std::string riotId;
    std::string championName;
    std::string championKey;
    std::string position;
    std::uint32_t mapNumber = 0;
    std::uint32_t level = 0;
    std::uint32_t kills = 0;
    std::uint32_t deaths = 0;
    std::uint32_t assists = 0;
    std::uint32_t cs = 0;
    double gold = 0;
    double vision = 0;
    double gameTime = 0;
    std::string gameMode;
    double health = 0;
    double maxHealth = 0;
    friend bool operator==(const LiveStats&, const LiveStats&) = default;
};

inline constexpr std::string_view champion_key_prefix = "game_character_displayname_";

// The rest of rawChampionName after the prefix; empty when it does not begin with it.
std::string champion_key_of(std::string_view raw_champion_name);

// The local player's figures: matched by riotId (or by summonerName when the active player has
// no riotId), exactly one match, figures finite and not negative, texts within their limits.
// The error is a diagnostic, never shown.
Result<LiveStats> derive_live_stats(const live::Reading& reading);

}  // namespace corvantis::league
