#include "support/random_bytes.hpp"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace corvantis::support {

Status fill_random(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    // getrandom may answer fewer bytes than asked (large requests, signals): loop until full.
    while (filled < out.size()) {
        const ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail("getrandom: " + std::generic_category().message(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace corvantis::support
