// Shortcut texts from the preferences file and the pages: an accepted text names a key, and
// parsing it again gives the same shortcut.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/shortcut.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto first = corvantis::shell::parse_shortcut_text(text);
    if (!first) {
        return 0;
    }
    if (first->key.empty() || corvantis::shell::parse_shortcut_text(text) != first) {
        std::abort();
    }
    return 0;
}
