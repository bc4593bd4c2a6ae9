/*
 * Keeps one timed entry per champion in a map the caller owns. An attempt runs fresh_answer,
 * take_confirmed_copy, begin_attempt and finally remember; the null entry of begin_attempt would
 * wipe out a copy not taken before.
 */
#include "core/reference_recent.hpp"

#include <utility>

#include "core/reference_cache.hpp"

namespace corvantis::core {

std::optional<SharedCached> fresh_answer(const RecentMap& recent, std::uint32_t champion_id,
                                         support::MonotonicInstant now) {
    auto found = recent.find(champion_id);
    // The end is exclusive: an entry made at 100 s still answers at 129 s and no longer at 130 s.
    if (found == recent.end() || now >= found->second.time + recent_lifetime) {
        return std::nullopt;
    }
    return found->second.value;
}

void begin_attempt(RecentMap& recent, std::uint32_t champion_id, support::MonotonicInstant now) {
    // With exactly 500 entries nothing is cleared and a new champion makes 501; the next attempt
    // then clears them all.
    if (recent.size() > recent_limit) {
        recent.clear();
    }
    remember(recent, champion_id, now, nullptr);
}

void remember(RecentMap& recent, std::uint32_t champion_id, support::MonotonicInstant now,
              SharedCached value, std::optional<support::FileStamp> source) {
    recent.insert_or_assign(champion_id, RecentReference{now, std::move(value), source});
}

std::optional<LocalCopy> take_confirmed_copy(RecentMap& recent, std::uint32_t champion_id) {
    auto found = recent.find(champion_id);
    if (found == recent.end() || !found->second.value || !found->second.source) {
        return std::nullopt;
    }
    auto& entry = found->second;
    LocalCopy copy{std::move(entry.value), entry.source};
    // The move left the entry's value null, so its stamp goes too: a stamp stands only beside the
    // pack it describes.
    entry.source.reset();
    return copy;
}

}  // namespace corvantis::core
