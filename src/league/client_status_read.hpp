#pragma once

#include <asio/awaitable.hpp>

#include "league/client_link.hpp"
#include "league/client_status.hpp"

namespace corvantis::league {

// One look at the League client: never fails; anything that goes wrong is "not connected", and
// a failure that concerns only the champion-select session leaves the selection empty.
// Rediscovers the lockfile when 10 s or more have passed since the link's last discovery.
asio::awaitable<ClientStatus> read_client_status(ClientLink& link);

}  // namespace corvantis::league
