#pragma once

// What the core itself demands of a reference pack; the pages check everything else.

#include <cstdint>
#include <nlohmann/json.hpp>

namespace corvantis::core {

// An object whose "championId" is a non-negative JSON integer equal to `champion_id` (a text
// or a real number does not qualify).
bool pack_names_champion(const nlohmann::json& data, std::uint32_t champion_id);

// An object with at least one member, "schemaVersion" the integer 1 and "championId" the
// integer `champion_id`.
bool pack_is_compatible(const nlohmann::json& data, std::uint32_t champion_id);

}  // namespace corvantis::core
