#pragma once

// The recommended rune page and summoner spells, and the pure rules the import applies to the
// League client's answers before it writes anything. No rule makes a request.

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "support/json_record.hpp"

namespace corvantis::league {

struct Shards {
    std::uint32_t offense = 0;
    std::uint32_t flex = 0;
    std::uint32_t defense = 0;
};

struct Runes {
    std::uint32_t primaryTree = 0;
    std::uint32_t secondaryTree = 0;
    std::array<std::uint32_t, 4> primary{};  // keystone first, then one per following row
    std::array<std::uint32_t, 2> secondary{};
    Shards shards;
};

// First key, then second key.
using SpellPair = std::pair<std::uint32_t, std::uint32_t>;

// The program's own rune page carries the product's name.
inline constexpr std::string_view rune_page_name = "Corvantis";

// The value as a non-negative integer (no fraction, no exponent), or none: how the rules read
// the League client's ids and levels.
std::optional<std::uint64_t> non_negative_integer(const nlohmann::json& value);

bool check_rune_page(const Runes& runes, const nlohmann::json& styles);

// The queue's game mode when it is a non-empty text, else the map's (empty allowed), else none.
std::optional<std::string> current_game_mode(const nlohmann::json& session);

bool check_summoner_spells(SpellPair wanted, const nlohmann::json& spells, std::uint64_t level,
                           std::string_view mode);

// A current "spell1Id"/"spell2Id" value: a non-negative integer modulo 2^32, anything else 0.
std::uint32_t current_spell_id(const nlohmann::json& value);

// Keeps a wanted spell that already sits on a key on that key.
SpellPair order_summoner_spells(SpellPair wanted, SpellPair current);

// The page with the stored id that is still named "Corvantis" and editable, or none.
std::optional<nlohmann::json> find_own_rune_page(const nlohmann::json& pages,
                                                 std::optional<std::uint64_t> stored_id);

std::array<std::uint32_t, 9> collect_selected_perks(const Runes& runes);

// Written compactly, the keys come out in the order "current", "name", "primaryStyleId",
// "selectedPerkIds", "subStyleId" (and "spell1Id", "spell2Id").
nlohmann::json rune_page_body(const Runes& runes);
nlohmann::json spells_body(SpellPair spells);

}  // namespace corvantis::league

// As command arguments: exactly the listed keys (an unknown one refuses them), or the array of
// the values in field order.
template <>
struct corvantis::support::JsonRecord<corvantis::league::Shards> {
    static constexpr std::string_view name = "struct Shards";
    static constexpr auto unknown_keys = JsonUnknownKeys::refuse;
    static constexpr auto fields = std::tuple{
        json_field("offense", &league::Shards::offense),
        json_field("flex", &league::Shards::flex),
        json_field("defense", &league::Shards::defense),
    };
};

template <>
struct corvantis::support::JsonRecord<corvantis::league::Runes> {
    static constexpr std::string_view name = "struct Runes";
    static constexpr auto unknown_keys = JsonUnknownKeys::refuse;
    static constexpr auto fields = std::tuple{
        json_field("primaryTree", &league::Runes::primaryTree),
        json_field("secondaryTree", &league::Runes::secondaryTree),
        json_field("primary", &league::Runes::primary),
        json_field("secondary", &league::Runes::secondary),
        json_field("shards", &league::Runes::shards),
    };
};
