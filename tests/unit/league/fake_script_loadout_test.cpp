// The standalone fake League client's script with a loadout: the pages and the selection that
// the program's writes change, served the way the in-process fake serves them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fakes/fake_league_script.hpp"
#include "league/client_request.hpp"
#include "support/fake_league_client.hpp"

namespace corvantis::league {
namespace {

using nlohmann::json;

// Sends every request through client_request, so the lockfile, the HTTPS connection and the JSON
// handling of the real client code are used as well. The writes change the server's state, so the
// order of the calls decides what the later reads and the log show.
TEST(FakeScriptLoadout, WritesChangeWhatTheNextReadsSee) {
    testing::TempFolder temp;
    testing::TestAuthority authority("Script Root");
    testing::HttpsTestServerOptions options;
    // Issued by the authority whose root is handed to build_client_http below, which is what lets
    // the client accept the server.
    options.certificate = authority.issue_server_certificate({"rclient"});
    testing::HttpsTestServer server(std::move(options));
    const auto script = temp.path() / "script.json";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the routes are built from it.
    std::ofstream(script) << R"({
      "loadout": {"pages": [{"id": 5, "name": "Mine", "current": true, "isEditable": true}],
                  "selection": {"spell1Id": 14, "spell2Id": 7},
                  "styles": true, "spells": true,
                  "summoner": {"summonerId": 2533274, "summonerLevel": 30}},
      "GET /lol-gameflow/v1/session": {"json": {"phase": "ChampSelect"}}})";
    fakes::ScriptedRoutes routes(server, script, temp.path() / "requests.jsonl");

    support::Runtime runtime(2);
    auto http = build_client_http(authority.root_pem());
    ASSERT_TRUE(http);
    auto link = make_client_link(std::move(*http), runtime.blocking_pool(), nullptr,
                                 support::monotonic_now);
    // Set by hand, with the file written on the next line, so the requests reach this server
    // without a discovery.
    link.lockfile_path = temp.path() / "lockfile";
    std::ofstream(*link.lockfile_path) << "LeagueClient:1:" << server.port() << ":secret:https";
    // Turns a failure into a JSON value as well, so a failed call shows its error in the
    // comparison that expected something else.
    const auto call = [&](const char* method, const char* path,
                          std::optional<json> body = std::nullopt) {
        auto answer = testing::run_task(runtime, client_request(link, method, path, body));
        return answer ? *answer : json(answer.error());
    };

    EXPECT_EQ(call("GET", "/lol-summoner/v1/current-summoner")["summonerId"], 2533274);
    EXPECT_EQ(call("GET", "/lol-perks/v1/styles"), testing::fake_rune_styles());
    EXPECT_EQ(call("GET", "/lol-game-data/assets/v1/summoner-spells.json"),
              testing::fake_summoner_spells());
    const json page = {{"name", "Corvantis"}, {"current", true}};
    // The new page gets id 1001 rather than one following the scripted 5, and the PUT below
    // addresses it by that id.
    EXPECT_EQ(call("POST", "/lol-perks/v1/pages", page)["id"], 1001);
    // A write that answers with no content comes back as JSON null, which equals nullptr.
    EXPECT_EQ(call("PUT", "/lol-perks/v1/pages/1001", page), nullptr);
    EXPECT_EQ(call("PATCH", "/lol-champ-select/v1/session/my-selection",
                   json{{"spell1Id", 4}, {"spell2Id", 14}}),
              nullptr);
    const auto pages = call("GET", "/lol-perks/v1/pages");
    ASSERT_EQ(pages.size(), 2u);
    // Page 5 was scripted as current. Adding a page that is current must clear the mark on the old
    // one, so that a single page holds it.
    EXPECT_EQ(pages[0]["current"], false);
    EXPECT_EQ(pages[1]["current"], true);
    EXPECT_EQ(call("GET", "/lol-champ-select/v1/session/my-selection"),
              json({{"spell1Id", 4}, {"spell2Id", 14}}));

    // Every answered request is in the log, writes with their bodies.
    std::ifstream log(temp.path() / "requests.jsonl");
    std::vector<json> lines;
    for (std::string line; std::getline(log, line);) {
        lines.push_back(json::parse(line));
    }
    // Three reads, POST, PUT, PATCH and two more reads make eight, which puts the POST at index 3
    // and the PATCH at index 5.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[3]["method"], "POST");
    // The body is logged as the text that was sent. nlohmann::json sorts object keys, so "current"
    // precedes "name" although the page was written the other way round.
    EXPECT_EQ(lines[3]["body"], R"({"current":true,"name":"Corvantis"})");
    EXPECT_EQ(lines[5]["body"], R"({"spell1Id":4,"spell2Id":14})");
}

}  // namespace
}  // namespace corvantis::league
