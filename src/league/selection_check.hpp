#pragma once

#include <asio/awaitable.hpp>
#include <cstdint>
#include <string_view>

#include "league/client_link.hpp"
#include "support/result.hpp"

namespace corvantis::league {

inline constexpr std::string_view sentence_invalid_game_context = "Invalid game context";
inline constexpr std::string_view sentence_invalid_selection = "Invalid selection";
// Without a full stop: the client shows no champion select at all.
inline constexpr std::string_view sentence_no_champ_select = "Select a champion first";
inline constexpr std::string_view sentence_selection_changed =
    "Champion selection changed. Your loadout was left alone.";

// Asks the League client afresh whether the local player still has `champion_id` selected in
// the champion select `session_id`. The records are read from the parsed answers, so a key
// repeated in an answer counts once, with its last value. Never writes to the client.
asio::awaitable<Status> check_selection(ClientLink& link, std::uint64_t session_id,
                                        std::uint32_t champion_id);

}  // namespace corvantis::league
