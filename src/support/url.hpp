#pragma once

// Reading URLs the way the HTTP client does (libcurl's URL parser).

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace corvantis::support {

// The scheme of an absolute URL as the parser gives it (lower case); an error when the text is
// not an absolute URL.
Result<std::string> url_scheme(std::string_view url);

// `reference` (absolute, or relative as a Location header may give it) resolved against the
// absolute URL `base`.
Result<std::string> resolve_url(std::string_view base, std::string_view reference);

}  // namespace corvantis::support
