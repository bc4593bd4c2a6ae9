#pragma once

// The page side of the bridge as the shell injects it, and the form of the answers it reads.

#include <string>
#include <string_view>

#include "shell/reply.hpp"

namespace corvantis::shell {

// Name of the script message channel the bridge posts to.
inline constexpr std::string_view bridge_channel = "corvantis";
// Name of the page function the shell calls with (event, payload JSON text).
inline constexpr std::string_view event_dispatcher = "__CORVANTIS_DISPATCH__";

// The script that defines window.__CORVANTIS__ before any page script runs. `key` and `label`
// are written in as JSON strings.
std::string bridge_script(std::string_view key, std::string_view label);

// One answer as the bridge reads it: {"kind":"value","value":...} or
// {"kind":"sentence"|"refusal","text":"..."}. A value that is not valid JSON becomes a refusal.
std::string reply_envelope(Reply::Kind kind, std::string_view text);

}  // namespace corvantis::shell
