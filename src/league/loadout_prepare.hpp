#pragma once

// The loadout preparation: what the League client shows for the current champion selection
// (the current rune page and the two summoner spells), kept so that the import can tell later
// whether the player changed them by hand.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "league/client_link.hpp"
#include "support/async_mutex.hpp"
#include "support/result.hpp"

namespace corvantis::league {

// With a full stop, unlike the re-check's sentence: the page asked without a selection.
inline constexpr std::string_view sentence_select_champion_first = "Select a champion first.";

// The League client's values copied as they came, only ever compared with json_kind_equal.
struct ImportBaseline {
    nlohmann::json page;    // null, or {"id", "primary", "secondary", "perks"}
    nlohmann::json spells;  // [spell1Id, spell2Id], null where absent
    std::uint64_t sessionId = 0;
    std::uint32_t championId = 0;
};

// The `imports` slot's parts: its lock is also the two loadout commands' mutual exclusion.
struct ImportSlotRef {
    support::AsyncMutex& lock;
    std::optional<ImportBaseline>& baseline;
};

// A fresh link for one command; fails when its HTTP client cannot be built.
using LinkFactory = std::function<Result<ClientLink>()>;

// The answer of GET /lol-perks/v1/pages -> the first current page's four values, or null.
nlohmann::json snapshot_rune_page(const nlohmann::json& pages);
// The answer of GET /lol-champ-select/v1/session/my-selection -> [spell1Id, spell2Id].
nlohmann::json snapshot_spells(const nlohmann::json& selection);

// The command's body after its inputs were taken: records the baseline for this selection, or
// fails with a sentence and leaves the slot as it was.
asio::awaitable<Status> prepare_loadout(ImportSlotRef slot, LinkFactory new_link,
                                        bool from_main_window, std::uint64_t session_id,
                                        std::uint32_t champion_id);

}  // namespace corvantis::league
