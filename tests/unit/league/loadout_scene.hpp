#pragma once

// A champion select on the fake League client for the loadout tests: the local player has
// champion 222 selected in session 4821, with a current rune page and two summoner spells.

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "league/import_settings.hpp"
#include "league/loadout_import.hpp"
#include "league/loadout_prepare.hpp"
#include "support/fake_league_client.hpp"
#include "support/runtime.hpp"

namespace corvantis::league {

inline constexpr std::uint64_t scene_session = 4821;
inline constexpr std::uint32_t scene_champion = 222;
inline constexpr std::uint64_t scene_summoner = 2533274;

// The player's selection as the session shows it: own champion set, pick in progress.
inline nlohmann::json selecting(std::uint64_t session, std::uint32_t champion) {
    return testing::champ_select_session(
        session, {{"championId", champion}},
        nlohmann::json::array({nlohmann::json::array({{{"actorCellId", 3},
                                                       {"type", "pick"},
                                                       {"championId", champion},
                                                       {"isInProgress", true}}})}));
}

inline nlohmann::json player_page(std::uint64_t id, bool current) {
    return {{"id", id},
            {"name", "My page"},
            {"isEditable", true},
            {"current", current},
            {"primaryStyleId", 8100},
            {"subStyleId", 8000},
            {"selectedPerkIds", {8112, 8126, 8136, 8135, 9111, 9104, 5008, 5008, 5011}}};
}

// Precision with Domination, fitting the fake's styles.
inline Runes scene_runes() {
    return Runes{
        .primaryTree = 8000,
        .secondaryTree = 8100,
        .primary = {8005, 9111, 9104, 8014},
        .secondary = {8126, 8135},
        .shards = {.offense = 5005, .flex = 5010, .defense = 5013},
    };
}

inline constexpr SpellPair scene_spells{4, 14};

// rune_page_body(scene_runes()) as it goes over the wire.
inline constexpr std::string_view scene_page_body =
    R"({"current":true,"name":"Corvantis","primaryStyleId":8000,)"
    R"("selectedPerkIds":[8005,9111,9104,8014,8126,8135,5005,5010,5013],"subStyleId":8100})";

class LoadoutScene {
public:
    LoadoutScene() {
        fake.in_champ_select(420, {testing::json_answer(selecting(scene_session, scene_champion))});
        fake.serve_rune_pages(
            nlohmann::json::array({player_page(50, false), player_page(51, true)}));
        fake.serve_my_selection({{"spell1Id", 14}, {"spell2Id", 7}, {"selectedSkinId", 222000}});
        fake.answer("GET", "/lol-perks/v1/styles",
                    testing::json_answer(testing::fake_rune_styles()));
        fake.answer("GET", "/lol-game-data/assets/v1/summoner-spells.json",
                    testing::json_answer(testing::fake_summoner_spells()));
        fake.answer("GET", "/lol-summoner/v1/current-summoner",
                    testing::json_answer(testing::fake_current_summoner(scene_summoner, 30)));
    }

    ImportSlotRef slot() { return {lock, baseline}; }
    LinkFactory links() {
        return [this]() -> Result<ClientLink> {
            return real_limits ? fake.link(runtime.blocking_pool())
                               : fake.link_with_time_to_spare(runtime.blocking_pool());
        };
    }
    ImportServices services() {
        return {
            .new_link = links(),
            .auto_import = [this]() -> Result<AutoImport> {
                const int call = ++preference_reads;
                if (broken_from != 0 && call >= broken_from) {
                    return fail("Settings unavailable");
                }
                return AutoImport{auto_runes && (runes_off_from == 0 || call < runes_off_from),
                                  auto_spells && (spells_off_from == 0 || call < spells_off_from)};
            },
            .roaming_folder = [this]() -> Result<std::filesystem::path> { return roaming.path(); },
        };
    }

    Status prepare(std::uint64_t session = scene_session, std::uint32_t champion = scene_champion,
                   bool from_main = true) {
        return testing::run_task(runtime,
                                 prepare_loadout(slot(), links(), from_main, session, champion));
    }

    Result<std::string> import(std::optional<Runes> runes, std::optional<SpellPair> spells,
                               std::uint64_t session = scene_session,
                               std::uint32_t champion = scene_champion) {
        ImportRequest request{true, session, champion, runes, spells};
        return testing::run_task(runtime, import_loadout(slot(), services(), std::move(request)));
    }

    std::filesystem::path settings_file() const {
        return roaming.path() / "loadouts" / (std::to_string(scene_summoner) + ".json");
    }

    // The recorded requests that write: "METHOD /path body".
    std::vector<std::string> writes() const {
        std::vector<std::string> lines;
        for (const auto& request : fake.requests()) {
            if (request.method != "GET") {
                lines.push_back(request.method + " " + request.path() + " " + request.body);
            }
        }
        return lines;
    }

    testing::FakeLeagueClient fake;
    support::Runtime runtime{2};
    testing::TempFolder roaming;
    support::AsyncMutex lock;
    std::optional<ImportBaseline> baseline;
    bool auto_runes = true;
    bool auto_spells = true;
    // The preference read from which on a preference counts as off, or the lock as broken (0:
    // never). The import reads them at most three times: before anything, before the rune page
    // and before the spells.
    int runes_off_from = 0;
    int spells_off_from = 0;
    int broken_from = 0;
    // The League client's 600 ms and 2 s limits, for the tests about a late answer; the others
    // have 20 s, which a busy machine does not run past.
    bool real_limits = false;
    std::atomic<int> preference_reads{0};
};

}  // namespace corvantis::league
