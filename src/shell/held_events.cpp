/*
 * Keeps one payload per event name: holding A, B, then A again leaves B, A, with A's newer
 * payload.
 */
#include "shell/held_events.hpp"

#include <algorithm>

namespace corvantis::shell {

void HeldEvents::hold(std::string event, std::string payload) {
    std::erase_if(held_, [&](const Event& held) { return held.first == event; });
    held_.emplace_back(std::move(event), std::move(payload));
}

std::vector<HeldEvents::Event> HeldEvents::take() {
    return std::exchange(held_, {});
}

}  // namespace corvantis::shell
