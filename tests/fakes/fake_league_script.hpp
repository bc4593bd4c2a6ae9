#pragma once

// The script of the standalone fake League client: a JSON file that maps "METHOD /path" to one
// answer or a list of answers given in turn (the last repeats), re-read whenever it changes:
//
//   { "GET /lol-gameflow/v1/session": {"json": {"phase": "ChampSelect"}},
//     "GET /lol-champ-select/v1/session": [{"json": {...}}, {"json": {...}}],
//     "GET /lol-gameflow/v1/gameflow-phase": {"status": 404} }
//
// An answer: "status" (200), "json" (a value sent as its text) or "text" (raw body), "headers"
// (an object), "delayMs" (before the head), "trickleMs" (pause between body bytes).
//
// The key "loadout" serves the player's loadout the way the client keeps it (FakeLoadout): the
// rune pages that POST and PUT change and the selection that PATCH changes, each given afresh
// (a change by hand) whenever the file names it anew, and the client's game data for loadouts:
//
//   "loadout": {"pages": [...], "selection": {"spell1Id": 4, "spell2Id": 7},
//               "styles": true, "spells": true, "summoner": {"summonerId": 9, "summonerLevel": 30},
//               "getMySelection": false}
//
// With "getMySelection" false the client publishes only PATCH for my-selection: its GET answers
// 404 and the champion-select session's local cell carries the selection's spells.
//
// Its routes take precedence over keys of the same name. Every request these routes answer,
// writes included, is logged with its body like the others.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "support/fake_loadout.hpp"
#include "support/https_test_server.hpp"

namespace corvantis::fakes {

using ScriptedAnswers = std::map<std::string, std::vector<testing::ScriptedResponse>>;

struct Script {
    ScriptedAnswers routes;
    nlohmann::json loadout;  // null when the file names none
};

// Throws std::runtime_error with a readable reason when the file is not a valid script.
Script read_script(const std::filesystem::path& path);

// Routes the server by the script file and appends every routed request, as one JSON line,
// to `log`.
class ScriptedRoutes {
public:
    ScriptedRoutes(testing::HttpsTestServer& server, std::filesystem::path script,
                   std::filesystem::path log);

    // Re-reads the script when its modification time changed; a broken file keeps the old
    // routes. Called before each answer.
    void refresh();

private:
    testing::ScriptedResponse answer(const std::string& key, const testing::RecordedRequest& r);
    void log(const testing::RecordedRequest& request);
    void apply(Script script);
    void apply_loadout(const nlohmann::json& loadout);

    testing::HttpsTestServer& server_;
    std::filesystem::path script_path_;
    std::filesystem::path log_path_;
    std::mutex mutex_;
    std::filesystem::file_time_type loaded_at_{};
    ScriptedAnswers script_;
    std::map<std::string, std::size_t> served_;
    std::set<std::string> routed_;
    std::unique_ptr<testing::FakeLoadout> loadout_;
    nlohmann::json loadout_given_;
};

}  // namespace corvantis::fakes
