#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvantis::league {

// The local player's champion-select state.
struct GameContext {
    std::uint32_t championId = 0;
    std::string position;  // "TOP", "JUNGLE", "MIDDLE", "BOTTOM", "UTILITY" or "UNKNOWN"
    bool locked = false;
    bool selected = false;
    std::uint64_t sessionId = 0;
    friend bool operator==(const GameContext&, const GameContext&) = default;
};

// What the League client says now; the default value is "not connected".
struct ClientStatus {
    bool connected = false;
    std::string phase;
    std::uint32_t queueId = 0;
    std::string gameMode;
    std::uint32_t mapId = 0;
    std::optional<GameContext> selection;
    friend bool operator==(const ClientStatus&, const ClientStatus&) = default;
};

}  // namespace corvantis::league
