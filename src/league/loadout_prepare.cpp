/*
 * Records the current rune page and summoner spells for a champion selection, so that
 * import_loadout can later tell whether the player changed them. prepare_loadout reads both from
 * the client under the slot's lock and stores the baseline as its last step. The import builds its
 * own snapshots with the same two functions, so their shape must stay common to both.
 */
#include "league/loadout_prepare.hpp"

#include <string>
#include <utility>

#include "league/client_call.hpp"
#include "league/my_selection.hpp"
#include "league/selection_check.hpp"

namespace corvantis::league {

namespace {

using nlohmann::json;

// Null stands in for a missing key, so a snapshot can be built from any answer without throwing.
json copy_of(const json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? json(nullptr) : *found;
}

}  // namespace

json snapshot_rune_page(const json& pages) {
    if (!pages.is_array()) {
        return nullptr;
    }
    for (const auto& page : pages) {
        const json current = copy_of(page, "current");
        // The type test comes first because get<bool> throws on any other type. The first page
        // marked current wins.
        if (current.is_boolean() && current.get<bool>()) {
            return {{"id", copy_of(page, "id")},
                    {"primary", copy_of(page, "primaryStyleId")},
                    {"secondary", copy_of(page, "subStyleId")},
                    {"perks", copy_of(page, "selectedPerkIds")}};
        }
    }
    return nullptr;
}

json snapshot_spells(const json& selection) {
    // Order matters: swapping the two spells gives a different array and counts as a change.
    return json::array({copy_of(selection, "spell1Id"), copy_of(selection, "spell2Id")});
}

asio::awaitable<Status> prepare_loadout(ImportSlotRef slot, LinkFactory new_link,
                                        bool from_main_window, std::uint64_t session_id,
                                        std::uint32_t champion_id) {
    if (!from_main_window || session_id == 0 || champion_id == 0) {
        co_return fail(std::string(sentence_select_champion_first));
    }
    const auto guard = co_await slot.lock.lock();

    auto link = new_link();
    if (!link) {
        co_return fail(std::string(sentence_client_unavailable));
    }
    if (auto checked = co_await check_selection(*link, session_id, champion_id); !checked) {
        co_return checked;
    }
    auto pages = co_await client_call(*link, "GET", "/lol-perks/v1/pages");
    if (!pages) {
        co_return fail(std::move(pages.error()));
    }
    auto selection = co_await read_my_selection(*link);
    if (!selection) {
        co_return fail(std::move(selection.error()));
    }
    // The snapshots count only when the selection held on both sides of them.
    if (auto checked = co_await check_selection(*link, session_id, champion_id); !checked) {
        co_return checked;
    }
    // Reached only when every step succeeded. A failed preparation leaves the earlier baseline,
    // which the import refuses for any other session or champion.
    slot.baseline = ImportBaseline{
        .page = snapshot_rune_page(*pages),
        .spells = snapshot_spells(*selection),
        .sessionId = session_id,
        .championId = champion_id,
    };
    co_return Status{};
}

}  // namespace corvantis::league
