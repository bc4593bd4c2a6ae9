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

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/https_test_server.hpp"

namespace corvantis::fakes {

using Script = std::map<std::string, std::vector<testing::ScriptedResponse>>;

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
    void apply(Script script);

    testing::HttpsTestServer& server_;
    std::filesystem::path script_path_;
    std::filesystem::path log_path_;
    std::mutex mutex_;
    std::filesystem::file_time_type loaded_at_{};
    Script script_;
    std::map<std::string, std::size_t> served_;
    std::set<std::string> routed_;
};

}  // namespace corvantis::fakes
