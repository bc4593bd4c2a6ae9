#pragma once

#include <cstdint>
#include <string>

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

}  // namespace corvantis::league
