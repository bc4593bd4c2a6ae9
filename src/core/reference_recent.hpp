#pragma once

// The memory of recent reference attempts: every outcome, a failure included, is answered
// from memory for 30 s. Plain functions over the map; the caller holds the store's lock.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "core/reference_cache.hpp"
#include "core/shared_states.hpp"
#include "support/clock.hpp"

namespace corvantis::core {

using RecentMap = std::unordered_map<std::uint32_t, RecentReference>;

inline constexpr std::chrono::seconds recent_lifetime{30};
// A new attempt empties a map that holds more than this, so it never holds more than 501.
inline constexpr std::size_t recent_limit = 500;

// The remembered answer (null for "nothing") when the champion's entry is fresh (younger than
// 30 s, or stamped after `now`); none when an attempt is due.
std::optional<SharedCached> fresh_answer(const RecentMap& recent, std::uint32_t champion_id,
                                         support::MonotonicInstant now);

// Marks an attempt as begun: empties an over-full map, then remembers "nothing" for the
// champion, which stands when the attempt fails.
void begin_attempt(RecentMap& recent, std::uint32_t champion_id, support::MonotonicInstant now);

// Replaces the champion's entry with the attempt's outcome; `source` as in RecentReference.
void remember(RecentMap& recent, std::uint32_t champion_id, support::MonotonicInstant now,
              SharedCached value, std::optional<support::FileStamp> source = std::nullopt);

// The local copy a 304 confirmed, with its file's stamp, moved out of the champion's entry (the
// attempt about to begin replaces that entry anyway); none when the entry holds no such copy.
std::optional<LocalCopy> take_confirmed_copy(RecentMap& recent, std::uint32_t champion_id);

}  // namespace corvantis::core
