#pragma once

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "league/client_link.hpp"
#include "support/result.hpp"

namespace corvantis::league {

// The player's champion-select selection (with "spell1Id" and "spell2Id") through
// client_request. Some clients publish only PATCH for my-selection and answer its GET with
// 404; the local player's cell of the champion-select session carries the same values then.
// Any other failure is client_request's sentence.
asio::awaitable<Result<nlohmann::json>> read_my_selection(ClientLink& link);

}  // namespace corvantis::league
