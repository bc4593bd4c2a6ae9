/*
 * Reads or changes the shared CompanionState under the Companion lock and turns a failed lock into
 * one common sentence. set_preview and set_augment_choices call emit_state with the guard still
 * held, so no other lock holder can alter the state between the change and that call. get_state
 * works on a copy instead, and set_recording_shortcut emits nothing.
 */
#include "core/state_commands.hpp"

#include <chrono>
#include <optional>

#include "core/snapshot.hpp"

namespace corvantis::core {

namespace {

std::unexpected<std::string> unavailable() {
    return fail(std::string(sentence_state_unavailable));
}

bool augment_id_valid(std::string_view id) {
    constexpr std::string_view prefix = "mayhem-";
    // The prefix has 7 characters, so the lower bound of 8 is what demands a digit: a bare
    // "mayhem-" would pass the loop below, which would find nothing to reject.
    if (id.size() < 8 || id.size() > 32 || !id.starts_with(prefix)) {
        return false;
    }
    for (char c : id.substr(prefix.size())) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

Result<std::string> get_state(Companion& companion) {
    std::optional<CompanionState> copy;
    {
        // The guard lives just for the copy, so the JSON is built without keeping others waiting
        // for the lock.
        auto guard = companion.lock();
        if (!guard) {
            return unavailable();
        }
        copy.emplace(**guard);
    }
    return state_snapshot_text(*copy);
}

Status set_preview(shell::Shell& shell, Companion& companion, bool enabled) {
    auto guard = companion.lock();
    if (!guard) {
        return unavailable();
    }
    auto& state = **guard;
    // Switching the preview off is allowed during a match too.
    if (enabled && state.connection == "live") {
        return fail(std::string(sentence_preview_in_match));
    }
    state.preview = enabled;
    emit_state(shell, state);
    return {};
}

bool augment_choices_valid(std::span<const std::string> ids) {
    if (ids.size() > 3) {
        return false;
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!augment_id_valid(ids[i])) {
            return false;
        }
        // Ids are compared as text, so "mayhem-1" and "mayhem-01" count as distinct.
        for (std::size_t j = 0; j < i; ++j) {
            if (ids[i] == ids[j]) {
                return false;
            }
        }
    }
    return true;
}

Status set_augment_choices(shell::Shell& shell, Companion& companion,
                           std::vector<std::string> ids) {
    if (!augment_choices_valid(ids)) {
        return fail(std::string(sentence_bad_augments));
    }
    auto guard = companion.lock();
    if (!guard) {
        return unavailable();
    }
    (*guard)->augmentChoices = std::move(ids);
    emit_state(shell, **guard);
    return {};
}

Status set_recording_shortcut(Companion& companion, bool enabled) {
    auto guard = companion.lock();
    if (!guard) {
        return unavailable();
    }
    // Enabling again restarts the 30 seconds from now; it does not add to what is left.
    if (enabled) {
        (*guard)->recording_until = support::monotonic_now() + std::chrono::seconds(30);
    } else {
        (*guard)->recording_until.reset();
    }
    return {};
}

}  // namespace corvantis::core
