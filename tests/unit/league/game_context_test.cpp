/*
 * Checks how a champion select session and the game flow are condensed into one GameContext, and
 * how position names are normalised. The builders share defaults that fit together: the local
 * player sits in cell 2, is assigned "top" and has session id 77, and context() expects just that.
 * A row in the table therefore spells out only what it is about, and changing one default means
 * changing its counterparts.
 */
#include "league/game_context.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fake_league_print.hpp"

namespace corvantis::league {
namespace {

// The game id serves only as a substitute session id, used when the session's own id is 0.
Flow flow_in(std::string phase, std::uint64_t game_id = 0) {
    Flow flow;
    flow.phase = std::move(phase);
    flow.gameData.gameId = game_id;
    return flow;
}

Flow champ_select(std::uint64_t game_id = 0) {
    return flow_in("ChampSelect", game_id);
}

// Cell 2 matches localPlayerCellId in session(), which is what makes this player the local one.
Player me(std::uint32_t champion = 0, std::uint32_t intent = 0, std::string position = "top") {
    return Player{.cellId = 2,
                  .championId = champion,
                  .championPickIntent = intent,
                  .assignedPosition = std::move(position)};
}

// The cell defaults to the local player's and the type to "pick"; a row overrides them to show
// that another cell or another type is ignored.
Action pick(std::uint32_t champion, bool completed, bool in_progress, std::int32_t cell = 2,
            std::string type = "pick") {
    return Action{.actorCellId = cell,
                  .type = std::move(type),
                  .championId = champion,
                  .completed = completed,
                  .isInProgress = in_progress};
}

// Actions are a list of lists, and the limit tested below applies to the outer one.
Session session(std::vector<Player> team, std::vector<std::vector<Action>> actions = {},
                std::uint64_t game_id = 77) {
    return Session{.gameId = game_id,
                   .localPlayerCellId = 2,
                   .myTeam = std::move(team),
                   .actions = std::move(actions)};
}

// Builds a team with exactly one local player at any size, so only the size can cause a refusal.
// The size must be at least 1, since front() needs an element.
std::vector<Player> team_of(std::size_t size) {
    std::vector<Player> team;
    for (std::size_t i = 0; i < size; ++i) {
        Player player;
        // The first member gets cell 2 and the others 10 + i, so 11, 12 and so on, which never
        // meets 2.
        player.cellId = static_cast<std::int32_t>(i == 0 ? 2 : 10 + i);
        team.push_back(player);
    }
    team.front().championId = 1;
    return team;
}

// The position comes last here so that rows can leave it out, while GameContext has it second.
GameContext context(std::uint32_t champion, bool locked, bool selected,
                    std::uint64_t session_id = 77, std::string position = "TOP") {
    return GameContext{champion, std::move(position), locked, selected, session_id};
}

struct ContextCase {
    const char* name;
    Session session;
    Flow flow;
    std::optional<GameContext> expected;
};

// The player's own champion comes first, then that of the pick, then the intent. With own champion
// 5 and a completed pick of 7 the result is 5, selected but not locked, because the lock needs
// both to name the same champion. That also holds for 0 and 0: locked, yet nothing selected.
TEST(DeriveGameContext, CondensesTheSession) {
    Session negative_cell = session({me()});
    negative_cell.localPlayerCellId = -1;
    // Holds champion 9 in cell 3, so a mix-up of the players would show in the result.
    Player stranger = me(9);
    stranger.cellId = 3;

    // The limits are inclusive: 10 members and 30 action lists still give a context, while 11 or
    // 31 give none. For the session id, 5 in the session wins over 4242 in the flow, and 0 lets
    // 4242 through.
    const ContextCase cases[] = {
        {"intent only", session({me(0, 64)}), champ_select(), context(64, false, false)},
        {"in-progress pick", session({me()}, {{pick(103, false, true)}}), champ_select(),
         context(103, false, true)},
        {"completed pick of the same champion", session({me(103)}, {{pick(103, true, false)}}),
         champ_select(), context(103, true, true)},
        {"own champion beats the completed pick", session({me(5)}, {{pick(7, true, false)}}),
         champ_select(), context(5, false, true)},
        {"completed pick without a champion", session({me()}, {{pick(0, true, false)}}),
         champ_select(), context(0, true, false)},
        {"first pick idle, a later one in progress",
         session({me(0, 64)}, {{pick(11, false, false)}, {pick(12, false, true)}}), champ_select(),
         context(12, false, true)},
        {"ban in progress is no pick", session({me(0, 64)}, {{pick(13, false, true, 2, "ban")}}),
         champ_select(), context(64, false, false)},
        {"Pick with a capital P is no pick",
         session({me(0, 64)}, {{pick(13, true, false, 2, "Pick")}}), champ_select(),
         context(64, false, false)},
        {"another player's pick", session({me(0, 64), stranger}, {{pick(13, true, false, 3)}}),
         champ_select(), context(64, false, false)},
        {"no actions", session({me(21)}), champ_select(), context(21, false, true)},
        {"session id from the game flow", session({me(1)}, {}, 0), champ_select(4242),
         context(1, false, true, 4242)},
        {"session id of the session first", session({me(1)}, {}, 5), champ_select(4242),
         context(1, false, true, 5)},
        {"other phase", session({me(1)}), flow_in("InProgress"), std::nullopt},
        {"phase in lower case", session({me(1)}), flow_in("champselect"), std::nullopt},
        {"negative local cell", negative_cell, champ_select(), std::nullopt},
        {"no local player", session({stranger}), champ_select(), std::nullopt},
        {"two local players", session({me(1), me(2)}), champ_select(), std::nullopt},
        {"10 team members", session(team_of(10)), champ_select(),
         context(1, false, true, 77, "UNKNOWN")},
        {"11 team members", session(team_of(11)), champ_select(), std::nullopt},
        {"30 action lists", session({me(1)}, std::vector<std::vector<Action>>(30)), champ_select(),
         context(1, false, true)},
        {"31 action lists", session({me(1)}, std::vector<std::vector<Action>>(31)), champ_select(),
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(derive_game_context(c.session, c.flow), c.expected) << c.name;
    }
}

// Letter case is ignored, but only certain names are known: "mid" and "Support" are accepted,
// while short forms such as "bot", "adc" and "jg" become "UNKNOWN". An empty or unfamiliar name is
// thus a normal result and not an error.
TEST(NormalizePosition, MapsTheClientsNames) {
    const struct {
        const char* assigned;
        const char* expected;
    } cases[] = {
        {"top", "TOP"},         {"JUNGLE", "JUNGLE"}, {"mid", "MIDDLE"},
        {"middle", "MIDDLE"},   {"bottom", "BOTTOM"}, {"utility", "UTILITY"},
        {"Support", "UTILITY"}, {"bot", "UNKNOWN"},   {"adc", "UNKNOWN"},
        {"jg", "UNKNOWN"},      {"", "UNKNOWN"},      {"t\u00f6p", "UNKNOWN"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_position(c.assigned), c.expected) << c.assigned;
    }
}

}  // namespace
}  // namespace corvantis::league
