#pragma once

// The shared states the setup step registers besides Companion, with their initial content.
// Each asynchronous lock guards the members declared after it.

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>

#include "league/loadout_prepare.hpp"
#include "shell/shell.hpp"
#include "support/async_mutex.hpp"
#include "support/clock.hpp"
#include "support/files.hpp"
#include "support/http_client.hpp"

namespace corvantis::core {

struct LastUpdateCheck {
    support::MonotonicInstant checked_at;      // when the check's answer arrived
    std::optional<shell::UpdateOffer> update;  // none: no newer version
};

// Only ever tried, never waited for: a second update action is refused, not queued.
struct UpdateGate {
    // The clock of the 30 s reuse: monotonic_now unless a test steers it. Set before use.
    std::function<support::MonotonicInstant()> now = &support::monotonic_now;
    support::AsyncMutex lock;
    std::optional<LastUpdateCheck> last;
};

// A stored reference pack with its entity tag.
struct Cached {
    nlohmann::json data;
    std::optional<std::string> etag;
};

// A pack shared by the memory and every answer given from it: never changed once made, so
// answering from memory copies no JSON.
using SharedCached = std::shared_ptr<const Cached>;

struct RecentReference {
    support::MonotonicInstant time;  // when the entry was made
    SharedCached value;              // null: a failed attempt, or a 304 without a local copy
    // The cache file's stamp when `value` is its content that a 304 confirmed: the next attempt
    // need not read the file again while the stamp stands.
    std::optional<support::FileStamp> source{};
};

// Where reference requests go: the maker's service host (which also ends "Could not reach "),
// and a root its certificate may chain to beside the system's. The shipped program uses the
// compiled host and the system's roots alone.
struct ReferenceService {
    std::string host;
    std::optional<std::string> extra_root_pem;
};

ReferenceService shipped_reference_service();

struct ReferenceStore {
    ReferenceStore(support::HttpClient http, std::string service_host)
        : client(std::move(http)), host(std::move(service_host)) {}
    support::HttpClient client;
    std::string host;
    // Held across a whole attempt, so one reference request is in flight at a time.
    support::AsyncMutex lock;
    std::unordered_map<std::uint32_t, RecentReference> recent;
};

// What prepare_loadout recorded for import_loadout: the League client's current rune page and
// summoner spells as JSON values, with the selection they belong to.
using league::ImportBaseline;

// The `imports` slot. Its lock is also the loadout commands' mutual exclusion: each holds it
// from its first step after the argument check to its answer, across every League client
// request, so preparations and imports run strictly one after another.
struct ImportSlot {
    support::AsyncMutex lock;
    std::optional<ImportBaseline> baseline;  // empty until the first successful preparation

    league::ImportSlotRef parts() { return {lock, baseline}; }
};

// The reference service's client: no proxy, no redirects, 3 s to connect, 8 s per request.
Result<support::HttpClient> make_reference_client(
    std::optional<std::string> extra_root_pem = std::nullopt);

// The store with a fresh client for `service` and an empty map; fails when the client cannot
// be built.
Result<std::shared_ptr<ReferenceStore>> make_reference_store(const ReferenceService& service);

}  // namespace corvantis::core
