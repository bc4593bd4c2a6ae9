#pragma once

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "league/client_link.hpp"
#include "support/result.hpp"

namespace corvantis::league {

inline constexpr std::string_view sentence_client_unavailable = "League client unavailable";
inline constexpr std::string_view sentence_client_silent = "League client did not respond";
inline constexpr std::string_view sentence_client_incomplete = "Incomplete client response";
inline constexpr std::string_view sentence_client_too_large = "Client response too large";
inline constexpr std::string_view sentence_client_invalid = "Invalid client response";

// "League client rejected the request (<status>)".
std::string client_rejected_sentence(int status);

// One request to the League client's local interface: the answer's JSON value (null for an
// empty body) or one of the sentences above, or client_rejected_sentence of a status outside 200 to
// 299. Discovers only when the link has no lockfile path; the link is the caller's alone meanwhile.
asio::awaitable<Result<nlohmann::json>> client_request(
    ClientLink& link, std::string method, std::string path,
    std::optional<nlohmann::json> body = std::nullopt);

}  // namespace corvantis::league
