#include "shell/key_repeat.hpp"

namespace corvantis::shell {
namespace {

// The server stamps a repeat when its timer fires: a busy server fires late, never early; the
// margin before covers the stamps' rounding.
constexpr std::uint32_t early_ms = 20;
constexpr std::uint32_t late_ms = 200;

}  // namespace

bool is_auto_repeat(std::uint32_t since_ms, bool after_repeat, RepeatTiming timing) {
    const std::uint32_t due = after_repeat ? timing.interval_ms : timing.delay_ms;
    return since_ms + early_ms >= due && since_ms <= due + late_ms;
}

}  // namespace corvantis::shell
