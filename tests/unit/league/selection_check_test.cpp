/*
 * Runs check_selection against a scripted fake client and compares both the status it returns and
 * the requests it sent. Each case scripts one answer for the gameflow session and one for the
 * champion select session, while the session and champion asked about stay the same. The flow is
 * read first, and one that yields no phase ends the check before the second request. The last test
 * covers a client whose process is gone.
 */
#include "league/selection_check.hpp"

#include <gtest/gtest.h>

#include "loadout_scene.hpp"

namespace corvantis::league {
namespace {

using nlohmann::json;
using testing::json_answer;
using testing::text_answer;

// Braces alone make JSON objects here because each inner list is a pair that starts with a text.
json flow(const char* phase) {
    return {{"phase", phase}, {"gameData", {{"gameId", 0}}}};
}

TEST(SelectionCheck, Table) {
    // The actions are a list of lists, spelled with json::array so that the outer levels stay
    // arrays.
    const json picked =
        testing::champ_select_session(scene_session, {{"championId", scene_champion}},
                                      json::array({json::array({{{"actorCellId", 3},
                                                                 {"type", "pick"},
                                                                 {"championId", scene_champion},
                                                                 {"completed", true}}})}));
    // A wrong phase does not save the second request: "the game started" still asks for the
    // session before failing. The pick intent alone is refused even when it names the right
    // champion. The doubled phase is raw text because a json object holds a key once; parsing
    // keeps the last value, ChampSelect, so the check passes.
    const struct {
        const char* name;
        testing::ScriptedResponse flow;
        testing::ScriptedResponse session;
        Status expected;
        bool session_asked;
    } cases[] = {
        {"still selecting, pick in progress", json_answer(flow("ChampSelect")),
         json_answer(selecting(scene_session, scene_champion)), Status{}, true},
        {"the pick completed", json_answer(flow("ChampSelect")), json_answer(picked), Status{},
         true},
        {"only the pick intent", json_answer(flow("ChampSelect")),
         json_answer(testing::champ_select_session(scene_session,
                                                   {{"championPickIntent", scene_champion}})),
         fail("Champion selection changed. Your loadout was left alone."), true},
        {"another champion", json_answer(flow("ChampSelect")),
         json_answer(selecting(scene_session, 51)),
         fail("Champion selection changed. Your loadout was left alone."), true},
        {"another champion select", json_answer(flow("ChampSelect")),
         json_answer(selecting(scene_session + 1, scene_champion)),
         fail("Champion selection changed. Your loadout was left alone."), true},
        {"the game started", json_answer(flow("InProgress")),
         json_answer(selecting(scene_session, scene_champion)), fail("Select a champion first"),
         true},
        {"champion select ended", json_answer(flow("ChampSelect")), text_answer("", 404),
         fail("League client rejected the request (404)"), true},
        {"a flow without phase", json_answer({{"gameData", json::object()}}),
         json_answer(selecting(scene_session, scene_champion)), fail("Invalid game context"),
         false},
        {"an empty flow answer", text_answer(""), json_answer(selecting(scene_session, 222)),
         fail("Invalid game context"), false},
        {"a session without myTeam", json_answer(flow("ChampSelect")),
         json_answer({{"localPlayerCellId", 3}}), fail("Invalid selection"), true},
        {"phase twice, the last one counts",
         text_answer(R"({"phase":"Lobby","phase":"ChampSelect"})"),
         json_answer(selecting(scene_session, scene_champion)), Status{}, true},
    };
    support::Runtime runtime(2);
    for (const auto& c : cases) {
        // A new fake for each case keeps its request list free of earlier requests; the runtime is
        // shared.
        testing::FakeLeagueClient fake;
        fake.answer("GET", "/lol-gameflow/v1/session", c.flow);
        fake.answer("GET", "/lol-champ-select/v1/session", c.session);
        auto link = fake.link(runtime.blocking_pool());
        EXPECT_EQ(testing::run_task(runtime, check_selection(link, scene_session, scene_champion)),
                  c.expected)
            << c.name;
        // The comparison covers order and number too, so a repeated or swapped request fails the
        // case.
        const std::vector<std::string> asked =
            c.session_asked ? std::vector<std::string>{"GET /lol-gameflow/v1/session",
                                                       "GET /lol-champ-select/v1/session"}
                            : std::vector<std::string>{"GET /lol-gameflow/v1/session"};
        EXPECT_EQ(fake.request_lines(), asked) << c.name;
    }
}

TEST(SelectionCheck, NoClientRunning) {
    support::Runtime runtime(2);
    testing::FakeLeagueClient fake;
    // Stopped before the link is made, so the check never has a running client to talk to.
    fake.stop_process();
    auto link = fake.link(runtime.blocking_pool());
    EXPECT_EQ(testing::run_task(runtime, check_selection(link, scene_session, scene_champion)),
              fail("League client unavailable"));
}

}  // namespace
}  // namespace corvantis::league
