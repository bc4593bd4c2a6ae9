#pragma once

// The authenticated link to the League client's local HTTPS interface.

#include <asio/thread_pool.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "league/lockfile.hpp"
#include "league/process_list.hpp"
#include "support/clock.hpp"
#include "support/http_client.hpp"
#include "support/result.hpp"

namespace corvantis::league {

// The HTTP client for the League client and the game: no proxy, no redirects, 600 ms to
// connect (TLS included), 2 s per request, the League client's root trusted beside the
// system's. Their certificates chain to that root but do not name 127.0.0.1, so the name check
// is skipped for chains that end at it (and only for those).
Result<support::HttpClient> build_client_http();
// The same with another root in place of the League client's (the tests' own).
Result<support::HttpClient> build_client_http(std::string root_pem);
// The settings of that client, for tests that change its limits.
support::HttpSettings client_http_settings(std::string root_pem);

// How often read_client_status looks for the League client again.
inline constexpr std::chrono::seconds client_rediscovery_interval{10};

struct ClientLink {
    // The lockfile of the last discovery; none when new or when that discovery found nothing.
    std::optional<std::filesystem::path> lockfile_path;
    // When read_client_status last discovered; starts 10 s before the link is made.
    support::MonotonicInstant last_discovery;
    support::HttpClient http;
    // Discovery runs here, never on a runtime worker.
    asio::thread_pool* blocking_pool = nullptr;
    // What discovery looks at: the system's process table unless a test narrows it.
    std::shared_ptr<ProcessList> processes;
    // The clock of the rediscovery interval: monotonic_now unless a test steers it.
    std::function<support::MonotonicInstant()> now;
};

// A link with no lockfile path that discovers on its first status read.
Result<ClientLink> new_client_link(asio::thread_pool& blocking_pool);
ClientLink make_client_link(support::HttpClient http, asio::thread_pool& blocking_pool,
                            std::shared_ptr<ProcessList> processes,
                            std::function<support::MonotonicInstant()> now);

// "https://127.0.0.1:<port><path>"; the path begins with "/".
std::string client_url(std::uint16_t port, std::string_view path);

// Sets "Authorization: Basic base64(riot:<password>)", marked sensitive.
support::HttpRequest& client_basic_auth(support::HttpRequest& request, const LockfileInfo& info);

// Sends a request to the League client and awaits its response head. On a busy machine a limit
// can run out once: a request that never reached the client (no connection within the connect
// limit) is sent once more, and so is a GET whose answer did not come in time, since a GET
// changes nothing in the client. Any other failure is answered as it is.
asio::awaitable<support::HttpResult<support::HttpResponse>> send_to_client(
    const support::HttpClient& http, support::HttpRequest request);

// Runs discover_lockfile on the link's pool for blocking work; a task that does not complete
// (or fails) counts as none.
asio::awaitable<std::optional<std::filesystem::path>> discover_on_pool(const ClientLink& link);

}  // namespace corvantis::league
