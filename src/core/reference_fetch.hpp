#pragma once

// refresh_reference: one champion's pack from the maker's service, revalidated against the
// local copy with its entity tag, with every outcome remembered for 30 s.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/shared_states.hpp"
#include "shell/shell.hpp"
#include "support/clock.hpp"
#include "support/result.hpp"

namespace corvantis::core {

using ReferenceClock = std::function<support::MonotonicInstant()>;

// The pack with its kept tag, null (a remembered failure, or a 304 without a local copy), or
// a sentence. The pack is the one the memory keeps, shared. The store's host and client decide
// where the request goes. Holds the store's lock from the map lookup to the stored outcome.
asio::awaitable<Result<SharedCached>> refresh_reference(
    const shell::Shell& shell, ReferenceStore& store, std::uint32_t champion_id, bool use_cache,
    ReferenceClock now = &support::monotonic_now);

}  // namespace corvantis::core
