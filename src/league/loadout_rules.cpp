/*
 * Decides whether a recommended rune page and spell pair fit what the League client answered, and
 * builds the JSON bodies for them. The functions are pure: they work on JSON passed in and keep no
 * state. Lookups go through member and id_matches, so an absent key or a value of the wrong type
 * ends in false or none. The rune check goes from style to row to perk, the spell check from id to
 * unlock level to game mode. Pointers passed between the helpers point into the caller's JSON and
 * last only as long as it does.
 */
#include "league/loadout_rules.hpp"

#include <algorithm>

namespace corvantis::league {

namespace {

using nlohmann::json;

// A JSON value matches an id only as a non-negative integer: "7" and 7.0 never do.
bool id_matches(const json& value, std::uint64_t id) {
    // An empty optional compares unequal to every id, so a value of the wrong kind needs no test
    // of its own.
    return non_negative_integer(value) == id;
}

// Gives null both for a non-object and for an absent key, so lookups can be chained with one test.
// A key that holds JSON null still gives a pointer.
const json* member(const json& value, std::string_view key) {
    if (!value.is_object()) {
        return nullptr;
    }
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

bool array_holds_id(const json* values, std::uint64_t id) {
    return values != nullptr && values->is_array() &&
           std::any_of(values->begin(), values->end(),
                       [id](const json& value) { return id_matches(value, id); });
}

const json* find_style(const json& styles, std::uint32_t id) {
    for (const auto& style : styles) {
        const json* style_id = member(style, "id");
        if (style_id != nullptr && id_matches(*style_id, id)) {
            return &style;
        }
    }
    return nullptr;
}

bool row_holds(const json& style, std::size_t row, std::uint32_t perk) {
    const json* slots = member(style, "slots");
    // The size is tested before indexing, because operator[] on a const JSON array does not check
    // its range.
    if (slots == nullptr || !slots->is_array() || slots->size() <= row) {
        return false;
    }
    return array_holds_id(member((*slots)[row], "perks"), perk);
}

// The secondary perks come from two different rows among rows 1 to 3 of the secondary tree.
bool next_tree_slot(const json& style, const std::array<std::uint32_t, 2>& perks) {
    // A perk counts for the first row that holds it, and found reaches 2 only when both were
    // located. Perks from rows 1 and 3 pass; two from row 2 fail, and so does one that sits only
    // in row 0.
    std::array<std::size_t, 2> rows{};
    std::size_t found = 0;
    for (const auto perk : perks) {
        for (std::size_t row = 1; row <= 3; ++row) {
            if (row_holds(style, row, perk)) {
                rows[found++] = row;
                // Stopping at the first match adds at most one row per perk, which keeps the index
                // into rows below 2.
                break;
            }
        }
    }
    return found == 2 && rows[0] != rows[1];
}

// Shards are looked up in rows 4 to 6 of the primary style, after its four perk rows; the
// secondary style has no say in them.
bool check_shard_slots(const json& primary_style, const Shards& shards) {
    return row_holds(primary_style, 4, shards.offense) &&
           row_holds(primary_style, 5, shards.flex) && row_holds(primary_style, 6, shards.defense);
}

}  // namespace

std::optional<std::uint64_t> non_negative_integer(const json& value) {
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>();
    }
    // A signed JSON number can also be zero or more, for instance one built from a C++ int: a
    // signed 7 gives 7, while -1 gives none.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

bool check_rune_page(const Runes& runes, const json& styles) {
    if (!styles.is_array() || styles.empty()) {
        return false;
    }
    const json* primary_style = find_style(styles, runes.primaryTree);
    const json* secondary_style = find_style(styles, runes.secondaryTree);
    if (primary_style == nullptr || secondary_style == nullptr) {
        return false;
    }
    if (runes.primaryTree == runes.secondaryTree) {
        return false;
    }
    // Sorting puts equal ids side by side, so one pass finds a perk chosen twice. The shards stay
    // out of this test and may repeat an id.
    std::array<std::uint32_t, 6> six{};
    std::copy(runes.primary.begin(), runes.primary.end(), six.begin());
    std::copy(runes.secondary.begin(), runes.secondary.end(), six.begin() + 4);
    std::sort(six.begin(), six.end());
    if (std::adjacent_find(six.begin(), six.end()) != six.end()) {
        return false;
    }
    // The index is also the row: primary[0] must be in row 0 and primary[3] in row 3, so the right
    // perks in the wrong order fail.
    for (std::size_t row = 0; row < runes.primary.size(); ++row) {
        if (!row_holds(*primary_style, row, runes.primary[row])) {
            return false;
        }
    }
    return next_tree_slot(*secondary_style, runes.secondary) &&
           check_shard_slots(*primary_style, runes.shards);
}

std::optional<std::string> current_game_mode(const json& session) {
    const json* data = member(session, "gameData");
    // A null is handed on from step to step, so a session without gameData still reaches the map
    // lookup below.
    const json* queue = data == nullptr ? nullptr : member(*data, "queue");
    const json* queue_mode = queue == nullptr ? nullptr : member(*queue, "gameMode");
    if (queue_mode != nullptr && queue_mode->is_string() &&
        !queue_mode->get_ref<const std::string&>().empty()) {
        return queue_mode->get<std::string>();
    }
    const json* map = member(session, "map");
    const json* map_mode = map == nullptr ? nullptr : member(*map, "gameMode");
    if (map_mode != nullptr && map_mode->is_string()) {
        return map_mode->get<std::string>();
    }
    return std::nullopt;
}

bool check_summoner_spells(SpellPair wanted, const json& spells, std::uint64_t level,
                           std::string_view mode) {
    if (!spells.is_array() || spells.empty()) {
        return false;
    }
    // A single entry has to meet all conditions: the id, an unlock level not above the player's,
    // and the mode in exactly the same spelling. A spell unlocked at level 7 passes at level 7 and
    // fails at 6.
    const auto available = [&](std::uint32_t id) {
        return std::any_of(spells.begin(), spells.end(), [&](const json& spell) {
            const json* spell_id = member(spell, "id");
            const json* unlock = member(spell, "summonerLevel");
            const json* modes = member(spell, "gameModes");
            if (spell_id == nullptr || !id_matches(*spell_id, id) || unlock == nullptr) {
                return false;
            }
            const auto unlock_level = non_negative_integer(*unlock);
            if (!unlock_level || *unlock_level > level || modes == nullptr || !modes->is_array()) {
                return false;
            }
            return std::any_of(modes->begin(), modes->end(), [mode](const json& m) {
                return m.is_string() && m.get_ref<const std::string&>() == mode;
            });
        });
    };
    return available(wanted.first) && available(wanted.second);
}

std::uint32_t current_spell_id(const json& value) {
    const auto id = non_negative_integer(value);
    return id ? static_cast<std::uint32_t>(*id) : 0;  // modulo 2^32
}

// With 1 and 2 wanted, current keys 2 and 3 give (2, 1), and 3 and 1 also give (2, 1), since each
// time the shared spell keeps its key. Current keys 3 and 2 need no swap and reach the last
// return.
SpellPair order_summoner_spells(SpellPair wanted, SpellPair current) {
    const auto [w1, w2] = wanted;
    if (w1 == current.first) {
        return {w1, w2};
    }
    if (w2 == current.first || w1 == current.second) {
        return {w2, w1};
    }
    return {w1, w2};
}

std::optional<json> find_own_rune_page(const json& pages, std::optional<std::uint64_t> stored_id) {
    if (!stored_id || !pages.is_array()) {
        return std::nullopt;
    }
    for (const auto& page : pages) {
        const json* id = member(page, "id");
        const json* name = member(page, "name");
        const json* editable = member(page, "isEditable");
        // The type tests come before get_ref and get, which throw on a value of another type. The
        // page returned is a copy, independent of pages.
        if (id != nullptr && id_matches(*id, *stored_id) && name != nullptr && name->is_string() &&
            name->get_ref<const std::string&>() == rune_page_name && editable != nullptr &&
            editable->is_boolean() && editable->get<bool>()) {
            return page;
        }
    }
    return std::nullopt;
}

std::array<std::uint32_t, 9> collect_selected_perks(const Runes& runes) {
    return {runes.primary[0],     runes.primary[1],   runes.primary[2],
            runes.primary[3],     runes.secondary[0], runes.secondary[1],
            runes.shards.offense, runes.shards.flex,  runes.shards.defense};
}

json rune_page_body(const Runes& runes) {
    // nlohmann makes an object of this list because each element is a pair that starts with a
    // string.
    return {{"current", true},
            {"name", rune_page_name},
            {"primaryStyleId", runes.primaryTree},
            {"selectedPerkIds", collect_selected_perks(runes)},
            {"subStyleId", runes.secondaryTree}};
}

json spells_body(SpellPair spells) {
    return {{"spell1Id", spells.first}, {"spell2Id", spells.second}};
}

}  // namespace corvantis::league
