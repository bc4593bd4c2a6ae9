#pragma once

// The JSON form of CompanionState that the pages receive.

#include <string>

#include "core/companion_state.hpp"
#include "support/json_writer.hpp"
#include "support/result.hpp"

namespace corvantis::core {

// Writes the snapshot object; fails only when a text is not valid UTF-8.
Status write_state_snapshot(const CompanionState& state, support::JsonWriter& out);
void write_augment_choices(const std::vector<std::string>& ids, support::JsonWriter& out);

// The snapshot as one compact text, built in a buffer that starts at 128 bytes.
Result<std::string> state_snapshot_text(const CompanionState& state);

}  // namespace corvantis::core
