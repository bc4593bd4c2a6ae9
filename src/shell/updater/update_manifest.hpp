#pragma once

// The update manifest, "/companion/latest.json" on the maker's service:
//   {"version": "0.1.5", "notes": "...", "pub_date": "...",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<base64>"}}}
// "notes" and "pub_date" may be absent or null; other platforms' entries are not read. The
// entry's "signature" must be the base64 (one line, no wraps) of a well-formed signature file;
// whether it verifies is learnt only when the package is downloaded.

#include <cstddef>
#include <optional>
#include <string_view>

#include "shell/shell.hpp"
#include "shell/updater/semantic_version.hpp"
#include "support/result.hpp"

namespace corvantis::shell::updater {

inline constexpr std::string_view update_platform = "linux-x86_64";
inline constexpr std::size_t manifest_byte_limit = 256 * 1024;

// The offer when the manifest names a version newer than `running` with an entry for
// `platform`; none when it does not; an error for anything malformed (the offer's timeout is
// left at its default).
Result<std::optional<UpdateOffer>> read_manifest(std::string_view text,
                                                 const SemanticVersion& running,
                                                 std::string_view platform);

}  // namespace corvantis::shell::updater
