#pragma once

#include <expected>
#include <string>

namespace corvantis {

// Every fallible operation answers a value or a text: a user-facing sentence where the
// operation makes one, otherwise a short diagnostic that callers map to their own sentence.
template <class T>
using Result = std::expected<T, std::string>;

using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string text) {
    return std::unexpected<std::string>(std::move(text));
}

}  // namespace corvantis
