#pragma once

#include <optional>
#include <string_view>

#include "league/client_records.hpp"
#include "league/client_status.hpp"

namespace corvantis::league {

// The assigned position as one of "TOP", "JUNGLE", "MIDDLE", "BOTTOM", "UTILITY", "UNKNOWN".
std::string_view normalize_position(std::string_view assigned);

// The local player's selection in champion select, or none when the session does not describe
// exactly one local player within the limits (10 team members, 30 action lists).
std::optional<GameContext> derive_game_context(Session session, const Flow& flow);

}  // namespace corvantis::league
