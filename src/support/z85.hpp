#pragma once

// Z85 (ZeroMQ RFC 32): every 4 bytes, read big-endian, become five base-85 digits, most
// significant first.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace corvantis::support {

// Fails unless the input length is a multiple of 4.
Result<std::string> z85_encode(std::span<const std::uint8_t> bytes);

// Fails on a length that is not a multiple of 5, a character outside the alphabet, or a group
// whose value does not fit in 32 bits.
Result<std::vector<std::uint8_t>> z85_decode(std::string_view text);

// The invocation key of this process run: 16 bytes from the OS random source as 20 Z85
// characters. Fails only when the random source fails.
Result<std::string> make_invocation_key();

}  // namespace corvantis::support
