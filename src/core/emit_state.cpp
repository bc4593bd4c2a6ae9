#include <cstdio>
#include <cstdlib>

#include "core/companion_state.hpp"
#include "core/snapshot.hpp"

namespace corvantis::core {

Companion& companion_of(shell::Shell& shell) {
    auto* companion = shell.find_managed_state<Companion>();
    if (companion == nullptr) {
        std::fputs("Companion state was used before the setup step registered it\n", stderr);
        std::_Exit(1);
    }
    return *companion;
}

void emit_state(shell::Shell& shell, CompanionState& state) {
    ++state.revision;
    auto text = state_snapshot_text(state);
    if (!text) {
        return;
    }
    // A failed emission is dropped: the revision stays raised and the pages catch up with the
    // next snapshot or get_state.
    (void)shell.emit("companion-state", std::move(*text));
}

}  // namespace corvantis::core
