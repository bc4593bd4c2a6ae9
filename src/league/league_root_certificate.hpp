#pragma once

#include <string_view>

namespace corvantis::league {

// The root certificate that the League client's and the game's local HTTPS certificates chain
// to, as PEM text compiled in at build time.
std::string_view league_root_certificate_pem();

}  // namespace corvantis::league
