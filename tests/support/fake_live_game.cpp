/*
 * Serves the live data documents from one shared state, building each from the current LiveMatch
 * when it is requested. The constructor registers a GET route per document; play and fail_with
 * then change the state under its mutex, and the next request sees the change. A failure status
 * takes precedence over the match, and without either the answer is 404. scripted_match supplies
 * steps that can be passed to play one after another.
 */
#include "support/fake_live_game.hpp"

namespace corvantis::testing {

namespace {

ScriptedResponse document(const nlohmann::json& body) {
    return {.status = 200, .headers = {{"Content-Type", "application/json"}}, .body = body.dump()};
}

}  // namespace

std::vector<std::optional<LiveMatch>> scripted_match() {
    LiveMatch start;
    start.gameTime = 15;
    LiveMatch moved = start;
    moved.gameTime = 1500;
    moved.level = 11;
    moved.kills = 4;
    moved.deaths = 2;
    moved.assists = 7;
    moved.cs = 180;
    moved.gold = 1234.5;
    moved.vision = 21.25;
    moved.health = 410;
    moved.maxHealth = 1650;
    // Copied from start and not from moved, so level, score and gold fall back as well. The game
    // time goes from 1500 to 20, a drop of 1480 s.
    LiveMatch again = start;
    again.gameTime = 20;
    return {std::nullopt, start, moved, again, std::nullopt};
}

nlohmann::json active_player_document(const LiveMatch& match) {
    // The summoner name is the part before '#': "Corvantis#EUW" gives "Corvantis". Without a '#',
    // find returns npos and the whole id is used.
    return {{"riotId", match.riotId},
            {"summonerName", match.riotId.substr(0, match.riotId.find('#'))},
            {"level", match.level},
            {"currentGold", match.gold},
            {"abilities", nlohmann::json::object()},
            {"championStats",
             {{"currentHealth", match.health}, {"maxHealth", match.maxHealth}, {"armor", 30.5}}}};
}

nlohmann::json player_list_document(const LiveMatch& match) {
    auto scores = [](std::uint32_t kills, std::uint32_t deaths, std::uint32_t assists,
                     std::uint32_t cs, double vision) {
        return nlohmann::json{{"kills", kills},
                              {"deaths", deaths},
                              {"assists", assists},
                              {"creepScore", cs},
                              {"wardScore", vision}};
    };
    // The local player comes second, so a reader that simply takes the first entry gets the wrong
    // figures. Its riotId equals the one in the active player document, which is how the two can
    // be matched.
    return nlohmann::json::array(
        {{{"riotId", "Somebody#NA1"},
          {"summonerName", "Somebody"},
          {"championName", "Lux"},
          {"rawChampionName", "game_character_displayname_Lux"},
          {"position", "UTILITY"},
          {"team", "ORDER"},
          {"scores", scores(1, 1, 1, 10, 5.0)}},
         {{"riotId", match.riotId},
          {"summonerName", match.riotId.substr(0, match.riotId.find('#'))},
          {"championName", match.championName},
          {"rawChampionName", match.rawChampionName},
          {"position", match.position},
          {"team", "ORDER"},
          {"scores", scores(match.kills, match.deaths, match.assists, match.cs, match.vision)}}});
}

nlohmann::json game_stats_document(const LiveMatch& match) {
    return {{"gameMode", match.gameMode},
            {"gameTime", match.gameTime},
            {"mapName", "Map11"},
            {"mapNumber", match.mapNumber},
            {"mapTerrain", "Default"}};
}

FakeLiveGame::FakeLiveGame(HttpsTestServer& server) : server_(server) {
    const std::pair<const char*, nlohmann::json (*)(const LiveMatch&)> documents[] = {
        {"/liveclientdata/activeplayer", &active_player_document},
        {"/liveclientdata/playerlist", &player_list_document},
        {"/liveclientdata/gamestats", &game_stats_document},
    };
    for (const auto& [path, make] : documents) {
        server_.route(
            "GET", path, [state = state_, make](const RecordedRequest&) -> ScriptedResponse {
                // Held until the document is built, so one document never mixes two steps. Three
                // separate requests may still fall on either side of a play.
                std::lock_guard lock(state->mutex);
                // Checked before the match, so a failure hides a running match without discarding
                // it.
                if (state->failing != 0) {
                    return {.status = state->failing, .body = "{}"};
                }
                if (!state->match) {
                    return {.status = 404, .body = "{\"errorCode\":\"RESOURCE_NOT_FOUND\"}"};
                }
                return document(make(*state->match));
            });
    }
}

std::string FakeLiveGame::base_url() const {
    return server_.url("/liveclientdata/");
}

void FakeLiveGame::play(std::optional<LiveMatch> match) {
    std::lock_guard lock(state_->mutex);
    // Both fields change under one lock, so no request sees the new match together with the old
    // failure.
    state_->match = std::move(match);
    state_->failing = 0;
}

void FakeLiveGame::fail_with(int status) {
    std::lock_guard lock(state_->mutex);
    // The match is left alone. A status of 0 means no failure, so passing 0 brings the match back.
    state_->failing = status;
}

}  // namespace corvantis::testing
