// The lockfile text: any bytes parse to an answer or none, and what parses has a port and a
// password of the allowed characters.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "league/lockfile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto info = corvantis::league::parse_lockfile(text)) {
        if (info->port == 0 || !corvantis::league::check_password_chars(info->password)) {
            std::abort();
        }
    }
    return 0;
}
