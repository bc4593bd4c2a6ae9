#pragma once

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "league/client_request.hpp"

namespace corvantis::league {

// client_request for callers that await it in place. The request's text arguments are made and
// handed over in a statement of their own: g++ 12 destroys a temporary with a non-trivial
// destructor twice when it stands in a co_await expression.
inline asio::awaitable<Result<nlohmann::json>> client_call(ClientLink& link,
                                                           std::string_view method,
                                                           std::string_view path,
                                                           const nlohmann::json* body = nullptr) {
    auto pending =
        client_request(link, std::string(method), std::string(path),
                       body == nullptr ? std::nullopt : std::optional<nlohmann::json>(*body));
    co_return co_await std::move(pending);
}

}  // namespace corvantis::league
