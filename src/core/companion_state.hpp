#pragma once

// The one shared state behind everything the pages show, and its lock.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/preferences.hpp"
#include "league/client_status.hpp"
#include "league/live_stats.hpp"
#include "shell/shell.hpp"
#include "support/broken_lock.hpp"
#include "support/clock.hpp"

namespace corvantis::core {

inline constexpr std::string_view sentence_state_unavailable = "Companion state is unavailable";

struct CompanionState {
    std::uint64_t revision = 0;
    Preferences preferences;
    std::string connection = "waiting";  // "waiting", "live" or "unavailable"
    std::optional<league::LiveStats> live;
    league::ClientStatus client;
    std::vector<std::string> augmentChoices;
    bool preview = false;
    bool referencePinned = false;
    bool visible = false;
    bool editing = false;
    bool shortcutError = false;
    bool settingsError = false;
    // While in the future, global shortcuts are ignored. Never part of the snapshot.
    std::optional<support::MonotonicInstant> recording_until;
};

// Registered once by the setup step; its broken mark never clears.
class Companion : public support::BreakableMutex<CompanionState> {
public:
    using support::BreakableMutex<CompanionState>::BreakableMutex;
};

// The registered Companion; looking it up before the setup step registered it stops the program.
Companion& companion_of(shell::Shell& shell);

// Raises `revision` and sends the snapshot to every window as "companion-state". The caller
// holds the lock. Never fails towards its caller.
void emit_state(shell::Shell& shell, CompanionState& state);

}  // namespace corvantis::core
