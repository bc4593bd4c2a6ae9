#pragma once

// A fake of the game's live client data on the HTTPS test server: the three documents of a
// scripted match. Before the match and after it every document answers 404, as the game does
// while it loads; a test may also script any document's answer itself.

#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/https_test_server.hpp"

namespace corvantis::testing {

// The local player's figures in the running match.
struct LiveMatch {
    std::string riotId = "Corvantis#EUW";
    std::string championName = "Jinx";
    std::string rawChampionName = "game_character_displayname_Jinx";
    std::string position = "BOTTOM";
    std::string gameMode = "CLASSIC";
    std::uint32_t mapNumber = 11;
    std::uint32_t level = 1;
    std::uint32_t kills = 0;
    std::uint32_t deaths = 0;
    std::uint32_t assists = 0;
    std::uint32_t cs = 0;
    double gold = 500;
    double vision = 0;
    double gameTime = 0;
    double health = 600;
    double maxHealth = 600;
};

// The scripted match's steps, in order: loading (404), the start, figures moving, the game
// time dropping by more than 30 s (a new match of the same champion), the end (404 again).
std::vector<std::optional<LiveMatch>> scripted_match();

// The documents of a running match: another player beside the local one.
nlohmann::json active_player_document(const LiveMatch& match);
nlohmann::json player_list_document(const LiveMatch& match);
nlohmann::json game_stats_document(const LiveMatch& match);

class FakeLiveGame {
public:
    explicit FakeLiveGame(HttpsTestServer& server);

    // "https://127.0.0.1:<port>/liveclientdata/"
    std::string base_url() const;

    // A running match with these figures, or none (every document 404).
    void play(std::optional<LiveMatch> match);
    // Every document answers `status` until the next play.
    void fail_with(int status);

private:
    // Shared with the server's routes, which may outlive this object.
    struct State {
        std::mutex mutex;
        std::optional<LiveMatch> match;
        int failing = 0;
    };
    HttpsTestServer& server_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace corvantis::testing
