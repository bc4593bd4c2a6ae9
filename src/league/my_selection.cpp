/*
 * Reads the local player's champion-select values, with a second request only when the first is
 * answered with 404. That second answer is the whole session, from which local_cell picks the
 * player's own entry.
 */
#include "league/my_selection.hpp"

#include <optional>
#include <string>
#include <utility>

#include "league/client_call.hpp"

namespace corvantis::league {

namespace {

using nlohmann::json;

// The type tests are needed because JSON comparison also finds 3 equal to 3.0, and null equal to
// null.
bool same_cell(const json& a, const json& b) {
    return a.is_number_integer() && b.is_number_integer() && a == b;
}

// The myTeam member whose cellId is localPlayerCellId, if the session names one.
std::optional<json> local_cell(const json& session) {
    if (!session.is_object()) {
        return std::nullopt;
    }
    const auto cell = session.find("localPlayerCellId");
    const auto team = session.find("myTeam");
    if (cell == session.end() || team == session.end() || !team->is_array()) {
        return std::nullopt;
    }
    for (const auto& member : *team) {
        if (member.is_object()) {
            if (const auto id = member.find("cellId");
                id != member.end() && same_cell(*id, *cell)) {
                return member;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

asio::awaitable<Result<json>> read_my_selection(ClientLink& link) {
    auto selection = co_await client_call(link, "GET", "/lol-champ-select/v1/session/my-selection");
    // The error is a sentence, not a status code, so a 404 is recognised by comparing it with the
    // sentence made for 404.
    if (selection || selection.error() != client_rejected_sentence(404)) {
        co_return selection;
    }
    auto session = co_await client_call(link, "GET", "/lol-champ-select/v1/session");
    if (!session) {
        co_return session;
    }
    auto cell = local_cell(*session);
    if (!cell) {
        co_return fail(std::string(sentence_client_invalid));
    }
    co_return std::move(*cell);
}

}  // namespace corvantis::league
