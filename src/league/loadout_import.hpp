#pragma once

// The loadout import: writes a recommended rune page and summoner spells into the League client
// for the prepared champion selection, each only where the player has not changed it by hand,
// and answers a short status text.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "league/loadout_prepare.hpp"
#include "league/loadout_rules.hpp"
#include "support/result.hpp"

namespace corvantis::league {

inline constexpr std::string_view sentence_selection_left_alone =
    "Selection changed; your loadout was left alone";
inline constexpr std::string_view sentence_import_disabled = "Automatic import was disabled.";
inline constexpr std::string_view item_spells_not_applied = "summoner spells could not be applied";

// The preferences autoRunes and autoSpells as they are now.
struct AutoImport {
    bool runes = false;
    bool spells = false;
};

struct ImportServices {
    LinkFactory new_link;
    // Reads the preferences under the Companion lock, only for the reading; a broken lock
    // answers "Settings unavailable".
    std::function<Result<AutoImport>()> auto_import;
    // The roaming data folder, or why it cannot be resolved.
    std::function<Result<std::filesystem::path>()> roaming_folder;
};

struct ImportRequest {
    bool from_main_window = false;
    std::uint64_t sessionId = 0;
    std::uint32_t championId = 0;
    std::optional<Runes> runes;
    std::optional<SpellPair> spells;
};

// The items joined by " · ".
std::string join_import_status(const std::vector<std::string>& items);

// The answer after a failure in the write steps. Before anything was written the failure's
// sentence stands alone; once the rune page or the spells were written it joins the items as
// one more, so the answer never reports a written loadout as left alone.
Result<std::string> answer_after_failure(std::vector<std::string> items, bool written,
                                         std::string sentence);

// The command's body after its inputs were taken. Holds the slot's lock from the first step
// after the argument check to the answer; reads the baseline without changing it.
asio::awaitable<Result<std::string>> import_loadout(ImportSlotRef slot, ImportServices services,
                                                    ImportRequest request);

}  // namespace corvantis::league
