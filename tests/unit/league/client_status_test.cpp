/*
 * Drives read_client_status against a fake League client and compares the ClientStatus it returns
 * with an expected one. Each test scripts answers by method and path, makes a ClientLink from the
 * fake, and passes it to the fixture's read, which runs the task to its end. The link keeps its
 * lockfile path from one read to the next, so the order of reads within a test matters. Several
 * tests also compare the requests the fake recorded, because a reading must not ask for more than
 * the phase calls for.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "league/client_status_read.hpp"
#include "support/fake_league_client.hpp"
#include "support/fake_league_print.hpp"
#include "support/runtime.hpp"

namespace corvantis::league {
namespace {

using nlohmann::json;
using testing::FakeLeagueClient;
using testing::json_answer;
using testing::text_answer;

// Builds the expected status of a reachable client. The defaults are what a reading gives when the
// answer names no queue, mode or map, so connected("Lobby") also asserts queue 0, an empty mode,
// map 0 and no selection.
ClientStatus connected(std::string phase, std::uint32_t queue = 0, std::string mode = "",
                       std::uint32_t map = 0, std::optional<GameContext> selection = {}) {
    ClientStatus status;
    status.connected = true;
    status.phase = std::move(phase);
    status.queueId = queue;
    status.gameMode = std::move(mode);
    status.mapId = map;
    status.selection = std::move(selection);
    return status;
}

// A failed reading must equal a default ClientStatus, so a phase or queue id parsed before the
// failure may not be left in the result.
const ClientStatus not_connected{};

class ClientStatusTest : public ::testing::Test {
protected:
    // Takes the link by reference because a reading updates it: a discovery sets or clears
    // lockfile_path, and later reads in the same test depend on that.
    ClientStatus read(ClientLink& link) {
        return testing::run_task(runtime_, read_client_status(link));
    }

    // Links made in a test body use this runtime's blocking pool. As a fixture member it is
    // destroyed after the body's locals, so it outlives them.
    support::Runtime runtime_{2};
};

// A clock that moves only when the test says so.
struct SteppedClock {
    // Shared, so that the copy of the clock handed to the link and the one the test holds move
    // together. With a plain member, set() would change only the test's copy. Atomic, because the
    // reading may ask for the time on a runtime thread.
    std::shared_ptr<std::atomic<std::int64_t>> ms = std::make_shared<std::atomic<std::int64_t>>(0);
    support::MonotonicInstant operator()() const {
        // Test time 0 lies one hour after the origin of the instant, so the link never sees an
        // instant of zero. Differences are unaffected: 0 and 9'999 are still 9,999 ms apart.
        return support::MonotonicInstant(std::chrono::milliseconds(ms->load()) +
                                         std::chrono::hours(1));
    }
    void set(std::int64_t at) const { ms->store(at); }
};

// Takes one link along a timeline in which snapshots() counts the discoveries: they run at 0,
// 10,000 and 20,000 ms and at no read in between. The steps build on each other and can't be
// reordered.
TEST_F(ClientStatusTest, RediscoversAtMostEveryTenSeconds) {
    FakeLeagueClient fake;
    fake.answer("GET", "/lol-gameflow/v1/session", json_answer({{"phase", "Lobby"}}));
    const auto client_pid = fake.pid();
    fake.processes()->forbid(client_pid);  // the client is not running yet
    SteppedClock clock;
    auto link = fake.link(runtime_.blocking_pool(), clock);

    EXPECT_EQ(read(link), not_connected) << "first call";
    EXPECT_EQ(fake.processes()->snapshots(), 1) << "a new link discovers at once";

    fake.processes()->allow(client_pid);  // the client starts
    // One millisecond short of the interval. The discovery at 0 found nothing, yet it still starts
    // the 10 s wait, so the client that is now running goes unnoticed.
    clock.set(9'999);
    EXPECT_EQ(read(link), not_connected) << "within 10 s";
    EXPECT_EQ(fake.processes()->snapshots(), 1) << "no discovery within 10 s";
    // With no lockfile path there is no port to ask, so the reading ends before any request.
    EXPECT_TRUE(fake.requests().empty());

    // The bound is inclusive: 10,000 - 0 is exactly the interval, and that is enough for a second
    // snapshot.
    clock.set(10'000);
    EXPECT_EQ(read(link), connected("Lobby")) << "10 s after the discovery";
    EXPECT_EQ(fake.processes()->snapshots(), 2);

    clock.set(15'000);
    fake.processes()->forbid(client_pid);  // gone from the table, but the lockfile stays
    EXPECT_EQ(read(link), connected("Lobby")) << "path kept between discoveries";
    // The interval counts from the last discovery, at 10,000, not from the last read at 15,000.
    // The new discovery finds no client process, and its empty result replaces the kept path even
    // though the lockfile is still on disk.
    clock.set(20'000);
    EXPECT_EQ(read(link), not_connected) << "the next discovery drops the path";
    EXPECT_EQ(link.lockfile_path, std::nullopt);
}

// On a busy machine one answer comes after the 2 s limit: the reading asks once more rather than
// report the client gone; twice late is not connected.
TEST_F(ClientStatusTest, AsksOnceMoreWhenAnAnswerCameTooLate) {
    testing::ScriptedResponse late = json_answer({{"phase", "Lobby"}});
    // 2,500 ms is past the 2 s request limit, so the request is given up before the head of the
    // answer arrives.
    late.delay_before_head = std::chrono::milliseconds(2500);
    FakeLeagueClient fake;
    // Scripted answers are served in order: the first request gets the late one and the repeat
    // gets the prompt one.
    fake.script("GET", "/lol-gameflow/v1/session", {late, json_answer({{"phase", "Lobby"}})});
    auto link = fake.link(runtime_.blocking_pool());
    EXPECT_EQ(read(link), connected("Lobby"));
    // Exactly one repeat: the late request and the one that succeeded.
    EXPECT_EQ(fake.requests().size(), 2u);

    // Only the late answer is scripted now, so the repeat can't succeed either.
    fake.script("GET", "/lol-gameflow/v1/session", {late});
    EXPECT_EQ(read(link), not_connected);
}

// Only a 404 from the session path leads to the phase path; a 500 ends the reading at once. The
// phase path must then answer a bare JSON string, so an object holding a phase counts as not
// connected.
TEST_F(ClientStatusTest, FallsBackToThePhaseOnlyAfterA404) {
    FakeLeagueClient fake;
    auto link = fake.link(runtime_.blocking_pool());
    // In the last row no champion select session is scripted. The reading still asks for it, and
    // the status stays connected with no selection, because the phase alone decides the
    // connection.
    const struct {
        const char* name;
        testing::ScriptedResponse session;
        std::optional<testing::ScriptedResponse> phase;
        ClientStatus expected;
        // The exact request lines in order, so a superfluous request fails the case even when the
        // status is right.
        std::vector<std::string> requests;
    } cases[] = {
        {"404 then a phase",
         text_answer("", 404),
         json_answer("None"),
         connected("None"),
         {"GET /lol-gameflow/v1/session", "GET /lol-gameflow/v1/gameflow-phase"}},
        {"404 then 404",
         text_answer("", 404),
         text_answer("", 404),
         not_connected,
         {"GET /lol-gameflow/v1/session", "GET /lol-gameflow/v1/gameflow-phase"}},
        {"404 then no string",
         text_answer("", 404),
         json_answer({{"phase", "Lobby"}}),
         not_connected,
         {"GET /lol-gameflow/v1/session", "GET /lol-gameflow/v1/gameflow-phase"}},
        {"500 asks no phase",
         text_answer("{}", 500),
         json_answer("None"),
         not_connected,
         {"GET /lol-gameflow/v1/session"}},
        {"404 then ChampSelect asks for the session",
         text_answer("", 404),
         json_answer("ChampSelect"),
         connected("ChampSelect"),
         {"GET /lol-gameflow/v1/session", "GET /lol-gameflow/v1/gameflow-phase",
          "GET /lol-champ-select/v1/session"}},
    };
    for (const auto& c : cases) {
        // The fake's request log grows across all cases, so each case compares only the lines
        // added after this mark.
        const auto before = fake.requests().size();
        fake.answer("GET", "/lol-gameflow/v1/session", c.session);
        // Set even for the row that must not ask for it: after the 500 a wrong fallback would find
        // "None" here and show up as connected.
        fake.answer("GET", "/lol-gameflow/v1/gameflow-phase",
                    c.phase.value_or(text_answer("", 404)));
        EXPECT_EQ(read(link), c.expected) << c.name;
        const auto lines = fake.request_lines();
        EXPECT_EQ(std::vector(lines.begin() + before, lines.end()), c.requests) << c.name;
    }
}

// Valid JSON of exactly `size` bytes: the object padded with white space.
std::string padded(std::string text, std::size_t size) {
    // JSON allows white space after the value, so the padding changes the size but not the
    // meaning. A text longer than size would be cut, so callers pass a size above the text's
    // length.
    text.resize(size, ' ');
    return text;
}

// One bad part refuses the whole answer: a repeated key, a number of the wrong kind, a wrong type
// or an over-long body gives not_connected, never a connected status with gaps. Unknown keys are
// skipped, but what they hold must still be readable JSON within the nesting limit.
TEST_F(ClientStatusTest, ReadsTheGameFlowStrictly) {
    FakeLeagueClient fake;
    auto link = fake.link(runtime_.blocking_pool());
    auto declared_too_long = text_answer(R"({"phase":"Lobby"})");
    // One byte over the 262,144 that the reader accepts, announced in the header while the real
    // body is only 17 bytes long.
    declared_too_long.declared_length = 262'145;
    // 17 bytes sent 4 at a time make five pieces with four gaps of 500 ms, so a reader that waited
    // for the body would need about 2 s and miss the 1 s bound checked below.
    declared_too_long.trickle_interval = std::chrono::milliseconds(500);
    declared_too_long.trickle_bytes = 4;

    // Mode and map id come from the queue and fall back to the map one by one when empty, 0 or -1.
    // Queue 450 with mode "" and map 0, beside map 12 with "ARAM", gives 450, "ARAM", 12. The
    // queue id has no fallback; -1 reads as 0.
    const struct {
        const char* name;
        testing::ScriptedResponse answer;
        // Records may also come as arrays, by position and with trailing members left out. In
        // ["InProgress", [5, [420, "CLASSIC"]], [11]] the 5 is the game id, 420 and "CLASSIC"
        // belong to the queue, and the missing queue map id is filled from the map's 11.
        ClientStatus expected;
    } cases[] = {
        {"map only", json_answer({{"phase", "Lobby"}, {"map", {{"id", 12}, {"gameMode", "ARAM"}}}}),
         connected("Lobby", 0, "ARAM", 12)},
        {"empty queue fields fall back to the map",
         json_answer({{"phase", "Lobby"},
                      {"gameData", {{"queue", {{"id", 450}, {"gameMode", ""}, {"mapId", 0}}}}},
                      {"map", {{"id", 12}, {"gameMode", "ARAM"}}}}),
         connected("Lobby", 450, "ARAM", 12)},
        {"queue fields win over the map",
         json_answer(
             {{"phase", "Lobby"},
              {"gameData", {{"queue", {{"id", 2400}, {"gameMode", "KIWI"}, {"mapId", 14}}}}},
              {"map", {{"id", 12}, {"gameMode", "ARAM"}}}}),
         connected("Lobby", 2400, "KIWI", 14)},
        {"array forms with defaults left out",
         text_answer(R"(["InProgress", [5, [420, "CLASSIC"]], [11]])"),
         connected("InProgress", 420, "CLASSIC", 11)},
        {"array longer than the record", text_answer(R"(["Lobby", {}, {}, 1])"), not_connected},
        {"array without the required phase", text_answer("[]"), not_connected},
        {"unknown key holding an object is skipped",
         text_answer(R"({"phase":"Lobby","extra":{"phase":1,"x":[null]}})"), connected("Lobby")},
        {"gameData null", text_answer(R"({"phase":"Lobby","gameData":null})"), not_connected},
        // The client's own shapes: -1 is "none", and members the reader skips are null.
        {"lobby before a queue applies",
         text_answer(R"({"gameClient":{"running":false},"gameData":{"gameId":0,"queue":{
           "id":-1,"mapId":-1,"gameMode":"","gameTypeConfig":{},"queueRewards":{}},
           "playerChampionSelections":[],"teamOne":[]},"gameDodge":{"state":"Invalid"},
           "map":{"assets":null,"categorizedContentBundles":null,"gameMode":"","id":0,
           "perPositionRequiredSummonerSpells":null,"properties":null},"phase":"Lobby"})"),
         connected("Lobby")},
        {"Practice Tool",
         text_answer(R"({"gameData":{"gameId":0,"isCustomGame":true,"queue":{"id":-1,
           "mapId":-1,"gameMode":"PRACTICETOOL"}},"map":{"assets":{"map-north":null},"id":11,
           "gameMode":"PRACTICETOOL","properties":null},"phase":"InProgress"})"),
         connected("InProgress", 0, "PRACTICETOOL", 11)},
        {"custom game", text_answer(R"({"gameData":{"isCustomGame":true,"queue":{"id":-1,"mapId":11,
           "gameMode":"CLASSIC"}},"map":{"id":11,"gameMode":"CLASSIC"},"phase":"Lobby"})"),
         connected("Lobby", 0, "CLASSIC", 11)},
        {"map id -1", text_answer(R"({"phase":"Lobby","map":{"id":-1}})"), connected("Lobby")},
        {"queue id above 32 bits",
         text_answer(R"({"phase":"Lobby","gameData":{"queue":{"id":4294967296}}})"), not_connected},
        {"queue id 4294967295",
         text_answer(R"({"phase":"Lobby","gameData":{"queue":{"id":4294967295}}})"),
         connected("Lobby", 4294967295u)},
        {"queue id 420.0", text_answer(R"({"phase":"Lobby","gameData":{"queue":{"id":420.0}}})"),
         not_connected},
        {"phase twice", text_answer(R"({"phase":"Lobby","phase":"None"})"), not_connected},
        {"key twice in an inner record", text_answer(R"({"phase":"Lobby","map":{"id":1,"id":2}})"),
         not_connected},
        {"phase of 64 bytes", json_answer({{"phase", std::string(64, 'p')}}),
         connected(std::string(64, 'p'))},
        {"phase of 65 bytes", json_answer({{"phase", std::string(65, 'p')}}), not_connected},
        {"empty phase", json_answer({{"phase", ""}}), connected("")},
        {"phase in lower case asks no session", json_answer({{"phase", "champselect"}}),
         connected("champselect")},
        {"nesting deeper than the reader takes, under an unknown key",
         text_answer(R"({"phase":"Lobby","x":)" + std::string(100'000, '[') +
                     std::string(100'000, ']') + "}"),
         not_connected},
        {"invalid UTF-8 in the phase", text_answer("{\"phase\":\"Lob\xc3\"}"), not_connected},
        {"empty body", text_answer(""), not_connected},
        {"not JSON", text_answer("<html>"), not_connected},
        {"262,144 bytes", text_answer(padded(R"({"phase":"Lobby"})", 262'144)), connected("Lobby")},
        {"262,145 bytes", text_answer(padded(R"({"phase":"Lobby"})", 262'145)), not_connected},
        {"declared length over the limit", declared_too_long, not_connected},
    };
    for (const auto& c : cases) {
        fake.answer("GET", "/lol-gameflow/v1/session", c.answer);
        // Real time, since the wait under test is on the network; the link's own clock plays no
        // part here.
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(read(link), c.expected) << c.name;
        if (c.answer.declared_length) {
            // Reading the trickle would last until the 2 s request limit.
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1))
                << c.name << ": refused without reading the body";
        }
    }
    // Looks over the requests of all the cases. The phase "champselect" is the one that could go
    // wrong: it must not count as "ChampSelect", as the comparison is case-sensitive.
    for (const auto& line : fake.request_lines()) {
        EXPECT_NE(line, "GET /lol-champ-select/v1/session");
    }
}

TEST_F(ClientStatusTest, ReadsTheSelectionInChampionSelect) {
    FakeLeagueClient fake;
    // Only an intent, no champion yet: the intent supplies champion 64, and the selection is
    // neither locked nor selected.
    const auto hover = testing::champ_select_session(
        77, {{"championPickIntent", 64}, {"assignedPosition", "utility"}});
    // The player's own champion is 0, but cell 3 has a pick in progress for 103. The pick's
    // champion is reported as selected, though not locked.
    const auto swap =
        testing::champ_select_session(77, {{"championId", 0}, {"assignedPosition", "utility"}},
                                      json::array({json::array({{{"actorCellId", 3},
                                                                 {"type", "pick"},
                                                                 {"championId", 103},
                                                                 {"isInProgress", true}}})}));
    // Each read takes the next answer from this list, so the five expectations below must keep its
    // order.
    fake.in_champ_select(
        420,
        {json_answer(hover), json_answer(swap), text_answer("", 404), text_answer("{\"gameId\":1}"),
         text_answer(R"({"localPlayerCellId":3,"myTeam":[{"cellId":3,"championId":-1}]})")});
    auto link = fake.link(runtime_.blocking_pool());

    // The game flow is the same for all five reads, so only the selection may differ between them.
    const auto in_select = [](std::optional<GameContext> selection) {
        return connected("ChampSelect", 420, "CLASSIC", 11, std::move(selection));
    };
    EXPECT_EQ(read(link), in_select(GameContext{64, "UTILITY", false, false, 77})) << "hover";
    EXPECT_EQ(read(link), in_select(GameContext{103, "UTILITY", false, true, 77})) << "pick";
    // A selection that is missing or refused costs only the selection. The phase and queue were
    // already read, so the client still counts as connected.
    EXPECT_EQ(read(link), in_select(std::nullopt)) << "session 404";
    EXPECT_EQ(read(link), in_select(std::nullopt)) << "session without myTeam";
    EXPECT_EQ(read(link), in_select(std::nullopt)) << "champion id -1";
}

// Combines the fallbacks: queue id -1 becomes 0, queue map -1 gives way to map 11, and an empty
// position becomes "UNKNOWN". The completed pick names the player's own champion 103, which makes
// the selection both locked and selected.
TEST_F(ClientStatusTest, FollowsChampionSelectInThePracticeTool) {
    FakeLeagueClient fake;
    fake.answer("GET", "/lol-gameflow/v1/session",
                text_answer(R"({"gameData":{"gameId":0,"isCustomGame":true,"queue":{"id":-1,
                  "mapId":-1,"gameMode":"PRACTICETOOL"}},"map":{"id":11,"gameMode":"PRACTICETOOL",
                  "assets":null},"phase":"ChampSelect"})"));
    fake.answer("GET", "/lol-champ-select/v1/session",
                json_answer(testing::champ_select_session(
                    5, {{"championId", 103}, {"assignedPosition", ""}},
                    json::array({json::array({{{"actorCellId", 3},
                                               {"type", "pick"},
                                               {"championId", 103},
                                               {"completed", true}}})}))));
    auto link = fake.link(runtime_.blocking_pool());
    EXPECT_EQ(read(link), connected("ChampSelect", 0, "PRACTICETOOL", 11,
                                    GameContext{103, "UNKNOWN", true, true, 5}));
}

TEST_F(ClientStatusTest, ReadsTheLockfileAfreshOnEveryCall) {
    FakeLeagueClient fake;
    fake.answer("GET", "/lol-gameflow/v1/session", json_answer({{"phase", "Lobby"}}));
    auto link = fake.link(runtime_.blocking_pool());
    // Fixes the lockfile path in the link. The later steps rely on it, so going on without it
    // would prove nothing.
    ASSERT_EQ(read(link), connected("Lobby"));

    // Path unchanged, contents new: only a reading that opens the lockfile again can learn the new
    // port and password.
    fake.restart("n3w-Pass");
    EXPECT_EQ(read(link), connected("Lobby")) << "restarted in the same folder, new port";
    // Shows that the new password was sent too, not just that the new port was used.
    EXPECT_EQ(fake.requests().back().header("Authorization"),
              "Basic cmlvdDpuM3ctUGFzcw==");  // riot:n3w-Pass
    // The fields are name, process id, port, password and protocol, split by colons.
    fake.write_lockfile("LeagueClient:1:2:p:http");
    EXPECT_EQ(read(link), not_connected) << "malformed lockfile";
    fake.remove_lockfile();
    EXPECT_EQ(read(link), not_connected) << "lockfile gone";
    // Keeping the path after a failed read lets a client that comes back in the same folder be
    // reached at the next read, without waiting for a discovery.
    EXPECT_EQ(link.lockfile_path, fake.lockfile_path()) << "only a discovery changes the path";
}

}  // namespace
}  // namespace corvantis::league
