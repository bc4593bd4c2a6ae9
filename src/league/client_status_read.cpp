/*
 * Builds a ClientStatus from up to three requests made one after another: the flow session, the
 * bare phase when there is no such session, and the champion-select session when the phase calls
 * for it. Each goes through status_request, which folds every kind of failure into one outcome.
 * The link carries the lockfile path and the time of the last discovery from one read to the next.
 */
#include "league/client_status_read.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "league/client_records.hpp"
#include "league/game_context.hpp"

namespace corvantis::league {

namespace {

constexpr std::size_t max_phase_bytes = 64;

// Negative means none; an id above 32 bits is no id the client gives and refuses the flow.
std::optional<std::uint32_t> status_id(std::int64_t id) {
    // The -1 of "no queue" becomes 0, the value ClientStatus holds by default, so a reader of the
    // status sees both alike.
    if (id < 0) {
        return 0;
    }
    if (id > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(id);
}

// not_found stands apart from failed because a 404 for the flow session leads to a second
// question, while a failure ends the read.
enum class Outcome { found, not_found, failed };

template <class T>
struct Answer {
    // Answer<T>{} therefore means failure, and value has meaning only when the outcome is found.
    Outcome outcome = Outcome::failed;
    T value{};
};

// Unlike client_request: a 404 is an answer of its own, a declared length over the limit is
// refused unread, and an empty body is no JSON.
template <class T, class Reader>
asio::awaitable<Answer<T>> status_request(const support::HttpClient& http,
                                          const LockfileInfo& lockfile, std::string_view path,
                                          Reader read) {
    auto request = http.new_request("GET", client_url(lockfile.port, path));
    client_basic_auth(request, lockfile);
    auto sent = send_to_client(http, std::move(request));
    auto response = co_await std::move(sent);
    if (!response) {
        co_return Answer<T>{};
    }
    if (response->status() == 404) {
        co_return Answer<T>{Outcome::not_found};
    }
    if (response->status() < 200 || response->status() > 299) {
        co_return Answer<T>{};
    }
    // This check works only when the response declares a length; without one, read_body enforces
    // the same limit while reading.
    if (const auto declared = response->content_length();
        declared && *declared > client_response_limit) {
        co_return Answer<T>{};
    }
    auto body = co_await support::read_body(*response, client_response_limit);
    if (!body) {
        co_return Answer<T>{};
    }
    auto value = read(*body);
    if (!value) {
        co_return Answer<T>{};
    }
    co_return Answer<T>{Outcome::found, std::move(*value)};
}

}  // namespace

asio::awaitable<ClientStatus> read_client_status(ClientLink& link) {
    if (link.now() - link.last_discovery >= client_rediscovery_interval) {
        // The time is set before the search is awaited and whatever it finds, so with no client
        // running the process table is walked once per 10 s rather than on every read. Reads in
        // between reuse the stored path or its absence.
        link.last_discovery = link.now();
        link.lockfile_path = co_await discover_on_pool(link);
    }
    if (!link.lockfile_path) {
        co_return ClientStatus{};
    }
    const auto lockfile = read_lockfile(*link.lockfile_path);
    if (!lockfile) {
        co_return ClientStatus{};
    }

    auto flow =
        co_await status_request<Flow>(link.http, *lockfile, "/lol-gameflow/v1/session", read_flow);
    // A 404 says the client answered but has no flow session. The phase is then asked for alone
    // and placed in an otherwise empty Flow, so that the steps below treat both cases alike, with
    // ids of 0.
    if (flow.outcome == Outcome::not_found) {
        auto phase = co_await status_request<std::string>(
            link.http, *lockfile, "/lol-gameflow/v1/gameflow-phase", read_phase);
        if (phase.outcome != Outcome::found) {
            co_return ClientStatus{};
        }
        flow.outcome = Outcome::found;
        flow.value = Flow{};
        flow.value.phase = std::move(phase.value);
    }
    if (flow.outcome != Outcome::found || flow.value.phase.size() > max_phase_bytes) {
        co_return ClientStatus{};
    }

    const Queue& queue = flow.value.gameData.queue;
    const Map& map = flow.value.map;
    const auto queue_id = status_id(queue.id);
    const auto queue_map = status_id(queue.mapId);
    const auto map_id = status_id(map.id);
    // One id out of range discards the whole status, even if it is the map id that would not have
    // been used.
    if (!queue_id || !queue_map || !map_id) {
        co_return ClientStatus{};
    }

    std::optional<GameContext> selection;
    if (flow.value.phase == champ_select_phase) {
        auto session = co_await status_request<Session>(
            link.http, *lockfile, "/lol-champ-select/v1/session", read_session);
        // The outcome is not passed on otherwise: when the session cannot be read, the status
        // stays connected and merely has no selection.
        if (session.outcome == Outcome::found) {
            selection = derive_game_context(std::move(session.value), flow.value);
        }
    }

    // queue and map refer into flow.value, and derive_game_context reads its phase, so the phase
    // is moved out only here. The queue's own map and mode win over those of the map record: a
    // queue.mapId of -1 has become 0, and a map.id of 11 is then reported.
    co_return ClientStatus{
        .connected = true,
        .phase = std::move(flow.value.phase),
        .queueId = *queue_id,
        .gameMode = !queue.gameMode.empty() ? queue.gameMode : map.gameMode,
        .mapId = *queue_map != 0 ? *queue_map : *map_id,
        .selection = std::move(selection),
    };
}

}  // namespace corvantis::league
