#pragma once

#include <string>

#include "config/embedded_assets.hpp"
#include "support/result.hpp"

namespace corvantis::config {

// The file's bytes as built; fails when its stored data does not inflate to exactly its size.
Result<std::string> inflate_file(const EmbeddedFile& file);

}  // namespace corvantis::config
