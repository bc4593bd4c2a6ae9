#include "league/client_records.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvantis::league {
namespace {

TEST(ReadSession, FollowsTheRecordRules) {
    const struct {
        const char* name;
        std::string body;
        bool accepted;
    } cases[] = {
        {"full", R"({"gameId":1,"localPlayerCellId":0,"myTeam":[{"cellId":0,"championId":5,
           "championPickIntent":0,"assignedPosition":"top"}],"actions":[[{"actorCellId":0,
           "type":"pick","championId":5,"completed":true,"isInProgress":false}]]})",
         true},
        {"without gameId and actions", R"({"localPlayerCellId":0,"myTeam":[]})", true},
        {"unknown keys skipped", R"({"localPlayerCellId":0,"myTeam":[],"timer":{"a":null}})", true},
        {"players and actions in array form",
         R"({"localPlayerCellId":1,"myTeam":[[1,7]],"actions":[[[1,"ban"]]]})", true},
        {"session in array form", R"([9, 1, [[1]]])", true},
        {"player array longer than the record",
         R"({"localPlayerCellId":1,"myTeam":[[1,7,0,"",5]]})", false},
        {"without myTeam", R"({"localPlayerCellId":0})", false},
        {"without localPlayerCellId", R"({"myTeam":[]})", false},
        {"action without type",
         R"({"localPlayerCellId":0,"myTeam":[],"actions":[[{"actorCellId":0}]]})", false},
        {"champion id -1", R"({"localPlayerCellId":0,"myTeam":[{"cellId":0,"championId":-1}]})",
         false},
        {"champion id 5.0", R"({"localPlayerCellId":0,"myTeam":[{"cellId":0,"championId":5.0}]})",
         false},
        {"null assigned position",
         R"({"localPlayerCellId":0,"myTeam":[{"cellId":0,"assignedPosition":null}]})", false},
        {"completed as a number",
         R"({"localPlayerCellId":0,"myTeam":[],"actions":[[{"actorCellId":0,"type":"pick","completed":1}]]})",
         false},
        {"cell id over 32 bits", R"({"localPlayerCellId":2147483648,"myTeam":[]})", false},
        {"negative cell id", R"({"localPlayerCellId":-1,"myTeam":[]})", true},
        {"repeated key in a player",
         R"({"localPlayerCellId":0,"myTeam":[{"cellId":0,"cellId":1}]})", false},
        {"actions not nested",
         R"({"localPlayerCellId":0,"myTeam":[],"actions":[{"actorCellId":0,"type":"pick"}]})",
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_session(c.body).has_value(), c.accepted) << c.name;
    }
}

TEST(ReadSession, KeepsTheValuesOfTheArrayForm) {
    const auto session = read_session(R"({"localPlayerCellId":1,"myTeam":[[1,7,64,"mid"]],
        "actions":[[[1,"pick",7,true]]]})");
    ASSERT_TRUE(session) << session.error();
    ASSERT_EQ(session->myTeam.size(), 1u);
    EXPECT_EQ(session->myTeam[0].championPickIntent, 64u);
    EXPECT_EQ(session->myTeam[0].assignedPosition, "mid");
    ASSERT_EQ(session->actions.at(0).size(), 1u);
    EXPECT_TRUE(session->actions[0][0].completed);
    EXPECT_FALSE(session->actions[0][0].isInProgress);
}

TEST(ReadPhase, TakesOneJsonString) {
    EXPECT_EQ(read_phase(R"( "Lobby" )"), "Lobby");
    EXPECT_FALSE(read_phase("Lobby"));
    EXPECT_FALSE(read_phase("null"));
    EXPECT_FALSE(read_phase(R"(["Lobby"])"));
    EXPECT_FALSE(read_phase(""));
}

}  // namespace
}  // namespace corvantis::league
