#pragma once

// One reading of the game's live client data: its three documents fetched together.

#include <asio/awaitable.hpp>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "league/live_records.hpp"
#include "support/http_client.hpp"

namespace corvantis::league {

inline constexpr std::string_view live_data_base_url = "https://127.0.0.1:2999/liveclientdata/";

// Why a reading gave no figures: no match answers yet, or the interface answers but cannot be
// used. Their texts are the connection states the pages see.
enum class LiveFailure { waiting, unavailable };
std::string_view to_string(LiveFailure failure);

template <class T>
using LiveResult = std::expected<T, LiveFailure>;

// A connection refused, or not established (TLS included) within the connect limit, means no
// match yet; every other transport failure means the interface is there but unusable.
LiveFailure sort_http_failure(const support::HttpError& error);

// 404: the game is loading. Any other status outside 200 to 299: unusable.
std::optional<LiveFailure> sort_status(int status);

// The three documents under `base_url`, requested at once; the first to fail ends the reading
// with its kind and the others are abandoned. No header of the program's own is sent.
asio::awaitable<LiveResult<live::Reading>> fetch_live_data(
    const support::HttpClient& http, std::string base_url = std::string(live_data_base_url));

}  // namespace corvantis::league
