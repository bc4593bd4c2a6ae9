#pragma once

// What a second launch hands to the running instance: its arguments and working directory,
// as one length-prefixed message (every number a 32-bit little-endian count).
//   [argument count] ([length][bytes])* [length][working directory bytes]

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/result.hpp"

namespace corvantis::shell {

inline constexpr std::size_t max_launch_message_bytes = 256 * 1024;

struct Launch {
    std::vector<std::string> arguments;
    std::string working_directory;
    friend bool operator==(const Launch&, const Launch&) = default;
};

// The running instance never uses a launch's arguments: a launch whose message would pass the
// limit goes without them (and without its folder, should that alone pass it), so that every
// second launch can still be handed over.
std::vector<std::uint8_t> encode_launch(const Launch& launch);

// Fails on a truncated message, bytes left over, or one above the limit.
Result<Launch> decode_launch(std::span<const std::uint8_t> bytes);

}  // namespace corvantis::shell
