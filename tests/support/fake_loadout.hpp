#pragma once

// The player's loadout as the League client keeps it, for the fake League clients (in-process
// and standalone), and the client's game data for loadouts.

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "support/https_test_server.hpp"

namespace corvantis::testing {

// Serves the rune pages and the player's selection through the routes it is given:
// - GET /lol-perks/v1/pages lists the pages; POST adds one under the next id (from 1001, past
//   every id given) and answers it; PUT /lol-perks/v1/pages/<id> replaces one, keeping its id;
//   DELETE removes one. A page written with "current" true becomes the only current one.
// - GET /lol-champ-select/v1/session/my-selection answers the selection; PATCH merges the body
//   into it. A client that publishes only PATCH answers the GET with 404
//   (answer_get_my_selection(false)); its champion-select session then carries the selection's
//   spells in the local player's cell (with_selection_in_session).
// Serving again replaces the pages or the selection, as a change by hand would.
class FakeLoadout {
public:
    using Router = std::function<void(std::string method, std::string path, RouteHandler)>;
    explicit FakeLoadout(Router route);

    void serve_rune_pages(nlohmann::json pages);
    nlohmann::json rune_pages() const;
    void serve_my_selection(nlohmann::json selection);
    nlohmann::json my_selection() const;
    void answer_get_my_selection(bool answered);
    // An answer of GET /lol-champ-select/v1/session as such a client gives it: unchanged while
    // the GET is answered, or when it holds no local player's cell.
    ScriptedResponse with_selection_in_session(ScriptedResponse session) const;

private:
    struct State;
    void route_page(std::uint64_t id);

    Router route_;
    std::shared_ptr<State> state_;
};

// Styles: Precision 8000 and Domination 8100, each with keystones in row 0, three rows of perks
// and the shard rows 4 to 6 (offense 5008, 5005, 5007; flex 5008, 5010, 5001; defense 5011,
// 5013, 5001); Sorcery 8200 with rows 0 to 3 only.
nlohmann::json fake_rune_styles();
// Spells with their unlock level: Flash 4 (7), Ghost 6 (1), Heal 7 (1), Smite 11 (3), Teleport
// 12 (7), Ignite 14 (9), all in "CLASSIC" and "ARAM"; Mark 32 (6) in "ARAM" only.
nlohmann::json fake_summoner_spells();
nlohmann::json fake_current_summoner(const nlohmann::json& summoner_id,
                                     const nlohmann::json& level);

}  // namespace corvantis::testing
