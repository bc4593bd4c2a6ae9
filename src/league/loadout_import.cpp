/*
 * Writes the requested rune page and summoner spells into the League client while holding the
 * slot's lock. It matches the request against the prepared baseline, reads the account and its
 * saved settings, validates both parts against the client's data, and only then writes, runes
 * first. Each part is written only if the selection still stands, its preference is still on and
 * the player's own choice still equals the baseline. The saved lastSelection keeps a selection
 * from being imported twice on one account, and the saved pageId tells which rune page may be
 * overwritten.
 */
#include "league/loadout_import.hpp"

#include <utility>

#include "league/client_call.hpp"
#include "league/import_settings.hpp"
#include "league/json_kind_equal.hpp"
#include "league/my_selection.hpp"
#include "league/selection_check.hpp"

namespace corvantis::league {

namespace {

using nlohmann::json;

constexpr std::string_view sentence_no_loadout = "No complete loadout available.";
constexpr std::string_view sentence_account_unavailable = "Account unavailable";
constexpr std::string_view sentence_already_handled =
    "Loadout already handled. Your changes are preserved.";
constexpr std::string_view sentence_page_outdated =
    "This rune page no longer matches the current patch.";
constexpr std::string_view sentence_incomplete_spells = "Incomplete summoner spells";
constexpr std::string_view sentence_no_game_mode = "Game mode unavailable";
constexpr std::string_view sentence_no_level = "Account level unavailable";
constexpr std::string_view sentence_spells_unavailable =
    "These summoner spells are unavailable in this mode.";
constexpr std::string_view sentence_spells_preserved =
    "Your summoner-spell changes were preserved.";
constexpr std::string_view sentence_runes_preserved = "Your rune changes were preserved.";

// Pieces for join_import_status rather than whole answers; an import of both parts can read "Runes
// applied · summoner spells applied".
constexpr std::string_view item_runes_applied = "Runes applied";
constexpr std::string_view item_runes_not_applied =
    "Runes could not be applied; check available rune-page space";
constexpr std::string_view item_spells_preserved = "your summoner-spell changes were preserved";
constexpr std::string_view item_spells_applied = "summoner spells applied";

// Empty when the value is not an object, lacks the key or holds something non_negative_integer
// refuses; callers cannot tell these apart.
std::optional<std::uint64_t> non_negative_member(const json& object, std::string_view key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto found = object.find(key);
    return found == object.end() ? std::nullopt : non_negative_integer(*found);
}

// A missing spell reads as 0. The pair only helps to order the new spells; whether the player
// changed them is decided on the snapshots.
SpellPair current_spells(const json& selection) {
    const auto key = [&](std::string_view name) {
        if (!selection.is_object()) {
            return std::uint32_t{0};
        }
        const auto found = selection.find(name);
        return found == selection.end() ? std::uint32_t{0} : current_spell_id(*found);
    };
    return {key("spell1Id"), key("spell2Id")};
}

// Reads the preferences anew, so switching one off while the import waits for the client still
// stops the write. A failed reading stops it too.
Status check_auto_import_enabled(const ImportServices& services, bool runes) {
    auto preferences = services.auto_import();
    if (!preferences) {
        return fail(std::move(preferences.error()));
    }
    if (!(runes ? preferences->runes : preferences->spells)) {
        return fail(std::string(sentence_import_disabled));
    }
    return Status{};
}

// A second try: losing a just-created page's id would make the next import create another.
Status save_twice(const std::filesystem::path& path, const OwnedPage& owned) {
    if (auto saved = save_import_settings(path, owned)) {
        return saved;
    }
    return save_import_settings(path, owned);
}

}  // namespace

std::string join_import_status(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items) {
        if (!text.empty()) {
            text += " \u00b7 ";
        }
        text += item;
    }
    return text;
}

// Once something was written, the failure comes back as a successful answer. With "Runes applied"
// in the items and a changed selection, the result is "Runes applied · summoner spells could not
// be applied", because the sentence about the changed selection is swapped for the spells item.
Result<std::string> answer_after_failure(std::vector<std::string> items, bool written,
                                         std::string sentence) {
    if (!written) {
        return fail(std::move(sentence));
    }
    if (sentence == sentence_selection_changed) {
        sentence = item_spells_not_applied;
    }
    items.push_back(std::move(sentence));
    return join_import_status(items);
}

asio::awaitable<Result<std::string>> import_loadout(ImportSlotRef slot, ImportServices services,
                                                    ImportRequest request) {
    const auto session_id = request.sessionId;
    const auto champion_id = request.championId;
    if (!request.from_main_window || session_id == 0 || champion_id == 0) {
        co_return fail(std::string(sentence_select_champion_first));
    }
    // Held across every wait below. prepare_loadout takes the same lock, so it cannot replace the
    // baseline while this function keeps a reference to it.
    const auto guard = co_await slot.lock.lock();

    // Snapshots taken for another session or champion say nothing about what the player changed in
    // this one.
    if (!slot.baseline || slot.baseline->sessionId != session_id ||
        slot.baseline->championId != champion_id) {
        co_return fail(std::string(sentence_selection_left_alone));
    }
    const ImportBaseline& baseline = *slot.baseline;

    auto preferences = services.auto_import();
    if (!preferences) {
        co_return fail(std::move(preferences.error()));
    }
    // A part remains only when its preference is on and the request carries it. If only spells
    // were requested and autoSpells is off, nothing remains and the answer is a plain status, not
    // an error.
    const auto runes = preferences->runes ? request.runes : std::nullopt;
    const auto spells = preferences->spells ? request.spells : std::nullopt;
    if (!runes && !spells) {
        co_return std::string(sentence_no_loadout);
    }

    // Account and handled selection.
    auto made = services.new_link();
    if (!made) {
        co_return fail(std::string(sentence_client_unavailable));
    }
    ClientLink& link = *made;
    if (auto checked = co_await check_selection(link, session_id, champion_id); !checked) {
        co_return fail(std::move(checked.error()));
    }
    auto summoner = co_await client_call(link, "GET", "/lol-summoner/v1/current-summoner");
    if (!summoner) {
        co_return fail(std::move(summoner.error()));
    }
    // An id of 0 is refused like a missing one, before any settings are loaded for it.
    const auto summoner_id = non_negative_member(*summoner, "summonerId");
    if (!summoner_id || *summoner_id == 0) {
        co_return fail(std::string(sentence_account_unavailable));
    }
    auto settings = load_import_settings(services.roaming_folder(), *summoner_id);
    if (!settings) {
        co_return fail(std::move(settings.error()));
    }
    // A reference into the loaded settings: the handled mark and a new page id go into the same
    // record, so each save carries both.
    OwnedPage& owned = settings->owned;
    const std::pair<std::uint64_t, std::uint32_t> this_selection{session_id, champion_id};
    // Both halves must match, so another champion in the same session can still be imported.
    if (owned.lastSelection == this_selection) {
        co_return std::string(sentence_already_handled);
    }

    // Validation against the client's current game data; nothing is written here.
    if (runes) {
        auto styles = co_await client_call(link, "GET", "/lol-perks/v1/styles");
        if (!styles) {
            co_return fail(std::move(styles.error()));
        }
        if (!check_rune_page(*runes, *styles)) {
            co_return fail(std::string(sentence_page_outdated));
        }
    }
    SpellPair keyed{};
    // The spells are validated before the runes are written, so unusable spells end the import
    // with the rune page untouched.
    if (spells) {
        // Pairs such as {4, 4} or {0, 4} stop here, before any request about spells is made.
        if (spells->first == 0 || spells->second == 0 || spells->first == spells->second) {
            co_return fail(std::string(sentence_incomplete_spells));
        }
        auto known =
            co_await client_call(link, "GET", "/lol-game-data/assets/v1/summoner-spells.json");
        if (!known) {
            co_return fail(std::move(known.error()));
        }
        auto flow = co_await client_call(link, "GET", "/lol-gameflow/v1/session");
        if (!flow) {
            co_return fail(std::move(flow.error()));
        }
        const auto mode = current_game_mode(*flow);
        if (!mode) {
            co_return fail(std::string(sentence_no_game_mode));
        }
        const auto level = non_negative_member(*summoner, "summonerLevel");
        if (!level) {
            co_return fail(std::string(sentence_no_level));
        }
        if (!check_summoner_spells(*spells, *known, *level, *mode)) {
            co_return fail(std::string(sentence_spells_unavailable));
        }
        auto selection = co_await read_my_selection(link);
        if (!selection) {
            co_return fail(std::move(selection.error()));
        }
        // Both sides come from snapshot_spells and so have the same shape. A difference ends the
        // whole import, runes included, and leaves the selection unhandled.
        if (!json_kind_equal(snapshot_spells(*selection), baseline.spells)) {
            co_return std::string(sentence_spells_preserved);
        }
        // The order stays valid until the write, because the spells are compared with the same
        // baseline again just before it.
        keyed = order_summoner_spells(*spells, current_spells(*selection));
    }

    std::vector<std::string> items;
    // Turns true only after the client accepted the rune page. The lambda below captures by
    // reference and so sees the items and this flag as they are when a step fails.
    bool written = false;
    const auto failed = [&](std::string sentence) {
        return answer_after_failure(items, written, std::move(sentence));
    };
    // The selection becomes handled on this account just before the first write, whatever
    // follows; a failure before it leaves the player nothing to preserve, so a later import
    // of the same selection may still run.
    bool handled = false;
    // Saves at most once per import: when the rune step has marked the selection, the spell step's
    // call does nothing. A failed save leaves the flag false, and each caller then ends the import
    // without writing its part.
    const auto mark_handled = [&]() -> Status {
        if (handled) {
            return Status{};
        }
        owned.lastSelection = this_selection;
        if (auto saved = save_import_settings(settings->path, owned); !saved) {
            return saved;
        }
        handled = true;
        return Status{};
    };

    if (runes) {
        auto pages = co_await client_call(link, "GET", "/lol-perks/v1/pages");
        if (!pages) {
            co_return failed(std::move(pages.error()));
        }
        // The snapshot holds only the id, both styles and the perks, so a changed page name alone
        // does not count as a change by the player.
        if (!json_kind_equal(snapshot_rune_page(*pages), baseline.page)) {
            // The player's page must outlast a fresh preparation of this selection.
            if (auto marked = mark_handled(); !marked) {
                co_return fail(std::move(marked.error()));
            }
            // Leaves the import altogether, so requested spells are not written either.
            co_return std::string(sentence_runes_preserved);
        }
        // A remembered page that is no longer found in the client's list leads to a new one by
        // POST. The path below dereferences pageId, which relies on a match being possible only
        // when an id is stored.
        const bool own_page = find_own_rune_page(*pages, owned.pageId).has_value();
        const json body = rune_page_body(*runes);
        // The checks that can still refuse come before the mark, so a refusal here does not use up
        // the selection.
        if (auto checked = co_await check_selection(link, session_id, champion_id); !checked) {
            co_return failed(std::move(checked.error()));
        }
        if (auto enabled = check_auto_import_enabled(services, true); !enabled) {
            co_return failed(std::move(enabled.error()));
        }
        if (auto marked = mark_handled(); !marked) {
            co_return fail(std::move(marked.error()));
        }
        const std::string path = own_page ? "/lol-perks/v1/pages/" + std::to_string(*owned.pageId)
                                          : std::string("/lol-perks/v1/pages");
        auto answer = co_await client_call(link, own_page ? "PUT" : "POST", path, &body);
        // A failed rune write does not end the import; the spells are still tried. As nothing was
        // written yet, a later failure then answers with its own sentence alone.
        if (!answer) {
            items.emplace_back(item_runes_not_applied);
        } else {
            written = true;
            items.emplace_back(item_runes_applied);
            if (!own_page) {
                // Keeps the id of the page just created, so that the next import can overwrite it
                // with PUT instead of adding another.
                owned.pageId = non_negative_member(*answer, "id");
                // The runes are in the client by now, so a failed save joins the status after
                // "Runes applied", and the spells are skipped.
                if (auto saved = save_twice(settings->path, owned); !saved) {
                    co_return failed(std::move(saved.error()));
                }
            }
        }
    }

    if (spells) {
        // The rune requests took time, in which the player may have moved to another selection, so
        // the earlier check no longer counts.
        if (auto checked = co_await check_selection(link, session_id, champion_id); !checked) {
            co_return failed(std::move(checked.error()));
        }
        if (auto enabled = check_auto_import_enabled(services, false); !enabled) {
            co_return failed(std::move(enabled.error()));
        }
        auto selection = co_await read_my_selection(link);
        if (!selection) {
            co_return failed(std::move(selection.error()));
        }
        // Unlike the comparison during validation, this one adds an item instead of ending the
        // import, because the runes may already be applied. The selection is not marked here: with
        // runes it already is, and without them nothing was written.
        if (!json_kind_equal(snapshot_spells(*selection), baseline.spells)) {
            items.emplace_back(item_spells_preserved);
        } else {
            if (auto marked = mark_handled(); !marked) {
                co_return failed(std::move(marked.error()));
            }
            const json body = spells_body(keyed);
            auto patched = co_await client_call(link, "PATCH",
                                                "/lol-champ-select/v1/session/my-selection", &body);
            // This is the last step, so its failure is just another item, and the written flag
            // needs no update because nothing reads it afterwards.
            items.emplace_back(patched ? item_spells_applied : item_spells_not_applied);
        }
    }
    co_return join_import_status(items);
}

}  // namespace corvantis::league
