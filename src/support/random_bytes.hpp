#pragma once

#include <cstdint>
#include <span>

#include "support/result.hpp"

namespace corvantis::support {

// Fills `out` from the OS random source (getrandom), blocking until it is seeded.
Status fill_random(std::span<std::uint8_t> out);

}  // namespace corvantis::support
