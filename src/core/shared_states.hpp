#pragma once

// The shared states the setup step registers besides Companion, with their initial content.
// Each asynchronous lock guards the members declared after it.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>

#include "league/loadout_prepare.hpp"
#include "shell/shell.hpp"
#include "support/async_mutex.hpp"
#include "support/clock.hpp"
#include "support/http_client.hpp"

namespace corvantis::core {

struct LastUpdateCheck {
    support::MonotonicInstant checked_at;
    std::optional<shell::UpdateOffer> update;  // none: no newer version
};

// Only ever tried, never waited for: a second update action is refused, not queued.
struct UpdateGate {
    support::AsyncMutex lock;
    std::optional<LastUpdateCheck> last;
};

// A stored reference pack with its entity tag.
struct Cached {
    nlohmann::json data;
    std::optional<std::string> etag;
};

struct RecentReference {
    support::MonotonicInstant time;
    std::optional<Cached> value;  // none: a failed attempt, or a 304 without a local copy
};

struct ReferenceStore {
    explicit ReferenceStore(support::HttpClient http) : client(std::move(http)) {}
    support::HttpClient client;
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
Result<support::HttpClient> make_reference_client();

}  // namespace corvantis::core
