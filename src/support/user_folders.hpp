#pragma once

// The per-user folders of the application: roaming application data maps to the XDG config
// home (preferences, import settings), local application data to the XDG cache home: its one
// user is the reference cache, which may be deleted at any time.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace corvantis::support {

// Answers the value of one environment variable, or none when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Reads the process environment (getenv).
EnvironmentLookup process_environment();

// $XDG_CONFIG_HOME/<app_id>, else $HOME/.config/<app_id>. An empty or relative XDG value is
// ignored; with no usable value and no absolute HOME the answer is an error.
Result<std::filesystem::path> roaming_data_folder(const EnvironmentLookup& environment,
                                                  std::string_view app_id);

// $XDG_CACHE_HOME/<app_id>, else $HOME/.cache/<app_id>, with the same rules.
Result<std::filesystem::path> local_data_folder(const EnvironmentLookup& environment,
                                                std::string_view app_id);

}  // namespace corvantis::support
