/*
 * Ties each JSON key of the League client's answers to a member of a plain record and builds the
 * readers on those tables. The read_ functions start from response text, held to
 * client_response_limit, while flow_of and session_of start from a value that is already parsed.
 * Both routes use the same tables, so a change to one key affects the status reads as well as
 * callers of client_request.
 */
#include "league/client_records.hpp"

#include <tuple>

#include "support/json_record.hpp"

// The League client's records: keys match exactly, unknown keys are skipped, a repeated key,
// a null or a wrong type refuses the record, and the array form may leave out trailing fields
// that have defaults.

namespace corvantis::support {

using support::json_default;
using support::json_field;

// The order of the entries is also the order of the array form: [5,"X"] gives id 5 and gameMode
// "X" and leaves mapId at 0. Moving an entry therefore changes what an array means, though not
// what an object means.
template <>
struct JsonRecord<league::Queue> {
    static constexpr std::string_view name = "struct Queue";
    static constexpr auto fields = std::tuple{
        json_field("id", &league::Queue::id, json_default),
        json_field("gameMode", &league::Queue::gameMode, json_default),
        json_field("mapId", &league::Queue::mapId, json_default),
    };
};

template <>
struct JsonRecord<league::GameData> {
    static constexpr std::string_view name = "struct GameData";
    static constexpr auto fields = std::tuple{
        json_field("gameId", &league::GameData::gameId, json_default),
        json_field("queue", &league::GameData::queue, json_default),
    };
};

template <>
struct JsonRecord<league::Map> {
    static constexpr std::string_view name = "struct Map";
    static constexpr auto fields = std::tuple{
        json_field("id", &league::Map::id, json_default),
        json_field("gameMode", &league::Map::gameMode, json_default),
    };
};

// Only phase is required, so {"phase":"Lobby"} is a whole Flow whose queue and map keep their zero
// ids and empty modes.
template <>
struct JsonRecord<league::Flow> {
    static constexpr std::string_view name = "struct Flow";
    static constexpr auto fields = std::tuple{
        json_field("phase", &league::Flow::phase),
        json_field("gameData", &league::Flow::gameData, json_default),
        json_field("map", &league::Flow::map, json_default),
    };
};

// cellId has no default because derive_game_context finds the local player by it; a missing cell
// read as 0 could pass for the player in cell 0.
template <>
struct JsonRecord<league::Player> {
    static constexpr std::string_view name = "struct Player";
    static constexpr auto fields = std::tuple{
        json_field("cellId", &league::Player::cellId),
        json_field("championId", &league::Player::championId, json_default),
        json_field("championPickIntent", &league::Player::championPickIntent, json_default),
        json_field("assignedPosition", &league::Player::assignedPosition, json_default),
    };
};

// The two required fields are the ones find_pick_action matches on. Without completed and
// isInProgress both are false, and the action is then passed over as one that has not begun.
template <>
struct JsonRecord<league::Action> {
    static constexpr std::string_view name = "struct Action";
    static constexpr auto fields = std::tuple{
        json_field("actorCellId", &league::Action::actorCellId),
        json_field("type", &league::Action::type),
        json_field("championId", &league::Action::championId, json_default),
        json_field("completed", &league::Action::completed, json_default),
        json_field("isInProgress", &league::Action::isInProgress, json_default),
    };
};

// Without actions no pick is found, and the selection rests on the player's team entry alone. A
// missing gameId stays 0, which makes derive_game_context take the id from the flow instead.
template <>
struct JsonRecord<league::Session> {
    static constexpr std::string_view name = "struct Session";
    static constexpr auto fields = std::tuple{
        json_field("gameId", &league::Session::gameId, json_default),
        json_field("localPlayerCellId", &league::Session::localPlayerCellId),
        json_field("myTeam", &league::Session::myTeam),
        json_field("actions", &league::Session::actions, json_default),
    };
};

}  // namespace corvantis::support

namespace corvantis::league {

Result<Flow> read_flow(std::string_view body) {
    return support::parse_record<Flow>(body, client_response_limit);
}

Result<Session> read_session(std::string_view body) {
    return support::parse_record<Session>(body, client_response_limit);
}

// The body is a bare JSON string rather than an object, so no field table is involved.
Result<std::string> read_phase(std::string_view body) {
    return support::parse_record<std::string>(body, client_response_limit);
}

// No size limit is applied here, since the text is already gone; client_request holds the body to
// the same limit before it parses.
Result<Flow> flow_of(const nlohmann::json& value) {
    return support::read_record<Flow>(value);
}

Result<Session> session_of(const nlohmann::json& value) {
    return support::read_record<Session>(value);
}

}  // namespace corvantis::league
