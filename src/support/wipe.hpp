#pragma once

#include <string>

namespace corvantis::support {

// Overwrites every byte the string's buffer holds, its spare capacity included, and empties it:
// for copies of a password that must not linger in freed memory.
void wipe(std::string& text);

}  // namespace corvantis::support
