#pragma once

// What the League client sends about the game flow and champion select, as plain records.
// The reading rules live with their readers (client_records.cpp).

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace corvantis::league {

// The client writes -1 for "no queue" and "no map" (Practice Tool, custom games, a lobby before
// a queue applies), so these ids are signed.
struct Queue {
    std::int64_t id = 0;
    std::string gameMode;
    std::int64_t mapId = 0;
};

struct GameData {
    std::uint64_t gameId = 0;
    Queue queue;
};

struct Map {
    std::int64_t id = 0;
    std::string gameMode;
};

// GET /lol-gameflow/v1/session
struct Flow {
    std::string phase;
    GameData gameData;
    Map map;
};

// One member of the local player's team.
struct Player {
    std::int32_t cellId = 0;
    std::uint32_t championId = 0;
    std::uint32_t championPickIntent = 0;
    std::string assignedPosition;
};

// One pick or ban step.
struct Action {
    std::int32_t actorCellId = 0;
    std::string type;
    std::uint32_t championId = 0;
    bool completed = false;
    bool isInProgress = false;
};

// GET /lol-champ-select/v1/session
struct Session {
    std::uint64_t gameId = 0;
    std::int32_t localPlayerCellId = 0;
    std::vector<Player> myTeam;
    std::vector<std::vector<Action>> actions;
};

inline constexpr std::string_view champ_select_phase = "ChampSelect";

// The most a League client or live-data response may hold.
inline constexpr std::size_t client_response_limit = 262'144;

// Strict readers of a response body (see client_records.cpp for the rules). The error is a
// diagnostic, never shown.
Result<Flow> read_flow(std::string_view body);
Result<Session> read_session(std::string_view body);
// The answer of GET /lol-gameflow/v1/gameflow-phase: one JSON string.
Result<std::string> read_phase(std::string_view body);

// The same records from an already parsed value (a repeated key was kept once, with its last
// value), for callers that went through client_request.
Result<Flow> flow_of(const nlohmann::json& value);
Result<Session> session_of(const nlohmann::json& value);

}  // namespace corvantis::league
