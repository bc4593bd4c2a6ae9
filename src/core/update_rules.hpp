#pragma once

// The update commands' decisions over plain values.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/companion_state.hpp"
#include "core/shared_states.hpp"
#include "support/clock.hpp"

namespace corvantis::core {

inline constexpr std::string_view sentence_finish_game =
    "Finish your game before installing the update";
inline constexpr std::size_t update_notes_limit = 8000;  // Unicode scalar values
inline constexpr std::chrono::seconds update_check_reuse{30};

// The first `count` Unicode scalar values of valid UTF-8, never cut inside one.
std::string_view first_scalars(std::string_view utf8, std::size_t count);

// A check younger than 30 whole seconds is answered again instead of asking the facility.
bool check_is_fresh(const LastUpdateCheck& check, support::MonotonicInstant now);

// null, or {"version", "notes"} with the notes cut to 8,000 scalar values (null when none).
std::string check_answer(const LastUpdateCheck& check);

// Whether the download address is https, as the URL parser reads its scheme.
bool is_https_download(std::string_view url);

// The refusal while a match runs or the League client is in champion select or a game.
std::optional<std::string_view> install_refusal(const CompanionState& state);

// The download's percentages: each new whole percent once, only with a known non-zero total.
class UpdateProgress {
public:
    // The percent to send for this chunk, or none.
    std::optional<std::uint64_t> on_chunk(std::size_t chunk, std::optional<std::uint64_t> total);

private:
    std::uint64_t downloaded_ = 0;
    std::uint64_t last_sent_ = 0;
};

}  // namespace corvantis::core
