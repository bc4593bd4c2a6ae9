/*
 * Turns a champion-select session into the local player's GameContext. The session's limits and
 * its single local player are checked first; then the team entry and the player's pick action are
 * combined, since either may name the champion.
 */
#include "league/game_context.hpp"

#include <algorithm>
#include <string>

namespace corvantis::league {

namespace {

constexpr std::size_t max_team_members = 10;
constexpr std::size_t max_action_lists = 30;

// Gives the first pick of this cell that is done or under way, in list order; bans and picks still
// to come are passed over. The pointer leads into session and is valid only as long as its actions
// are unchanged.
const Action* find_pick_action(const Session& session, std::int32_t cell) {
    for (const auto& list : session.actions) {
        for (const auto& action : list) {
            if (action.actorCellId == cell && action.type == "pick" &&
                (action.completed || action.isInProgress)) {
                return &action;
            }
        }
    }
    return nullptr;
}

}  // namespace

// Only ASCII letters are raised, whatever the locale. The results are string literals, so the
// returned view does not depend on the local copy.
std::string_view normalize_position(std::string_view assigned) {
    std::string upper(assigned);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    if (upper == "TOP") {
        return "TOP";
    }
    if (upper == "JUNGLE") {
        return "JUNGLE";
    }
    if (upper == "MIDDLE" || upper == "MID") {
        return "MIDDLE";
    }
    if (upper == "BOTTOM") {
        return "BOTTOM";
    }
    if (upper == "UTILITY" || upper == "SUPPORT") {
        return "UTILITY";
    }
    return "UNKNOWN";
}

std::optional<GameContext> derive_game_context(Session session, const Flow& flow) {
    if (flow.phase != champ_select_phase) {
        return std::nullopt;
    }
    // A session id of 0 counts as not given, and the flow's game id stands in.
    const std::uint64_t sessionId = session.gameId != 0 ? session.gameId : flow.gameData.gameId;
    if (session.localPlayerCellId < 0 || session.myTeam.size() > max_team_members ||
        session.actions.size() > max_action_lists) {
        return std::nullopt;
    }
    const auto is_local = [&](const Player& p) { return p.cellId == session.localPlayerCellId; };
    // Exactly one match is required, which also guarantees that the find_if below has something to
    // dereference.
    if (std::ranges::count_if(session.myTeam, is_local) != 1) {
        return std::nullopt;
    }
    const Player& local = *std::ranges::find_if(session.myTeam, is_local);
    const Action* pick = find_pick_action(session, local.cellId);

    // The champion comes from the team entry, else from the pick action, else from the declared
    // intent. With championId 0, a pick of 0 and an intent of 22, the result is 22 with selected
    // false, because an intent alone is not a selection.
    std::uint32_t championId = local.championPickIntent;
    if (local.championId != 0) {
        championId = local.championId;
    } else if (pick != nullptr && pick->championId != 0) {
        championId = pick->championId;
    }
    // locked needs a completed pick of the very champion reported: if the team entry says 30 and
    // the completed pick says 22, championId is 30 and locked is false.
    return GameContext{
        .championId = championId,
        .position = std::string(normalize_position(local.assignedPosition)),
        .locked = pick != nullptr && pick->completed && pick->championId == championId,
        .selected = local.championId != 0 || (pick != nullptr && pick->championId != 0),
        .sessionId = sessionId,
    };
}

}  // namespace corvantis::league
