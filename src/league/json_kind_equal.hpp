#pragma once

#include <nlohmann/json.hpp>

namespace corvantis::league {

// Equality of two JSON values in which numbers are equal only when they are of the same kind
// (non-negative integer, negative integer, real) and have the same value: 4 is not 4.0. Texts
// compare byte for byte, arrays element by element, objects by their keys and values.
bool json_kind_equal(const nlohmann::json& a, const nlohmann::json& b);

}  // namespace corvantis::league
