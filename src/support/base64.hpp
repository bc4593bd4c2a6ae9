#pragma once

// Standard base64 (RFC 4648 alphabet with '+' and '/', padded with '='), over libsodium.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace corvantis::support {

std::string base64_encode(std::span<const std::uint8_t> bytes);

// Strict: padding required, no white space, nothing after the last group. Callers split lines
// themselves.
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace corvantis::support
