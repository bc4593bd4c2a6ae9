#pragma once

// JSON text to a nlohmann::json value. Both refuse a text over `byte_limit` bytes, empty text,
// a leading byte-order mark, malformed JSON, invalid UTF-8, nesting deeper than 128 arrays and
// objects, and anything but white space (space, tab, line feed, carriage return) after the
// value.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

#include "support/result.hpp"

namespace corvantis::support {

// A key repeated in an object keeps its last value.
Result<nlohmann::json> parse_json(std::string_view text, std::size_t byte_limit);

// A key repeated in any object of the document refuses it.
Result<nlohmann::json> parse_json_strict(std::string_view text, std::size_t byte_limit);

}  // namespace corvantis::support
