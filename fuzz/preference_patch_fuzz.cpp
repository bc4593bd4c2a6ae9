// A preference patch as a page sends it inside `set_preferences`.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/preferences_json.hpp"
#include "support/json_parse.hpp"

// Has no expectations about the results; it looks for crashes in the readers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Text over 1 MiB is outside the limit given to the parser; only parsed values go on to both
    // readers.
    auto value = corvantis::support::parse_json(text, 1024 * 1024);
    if (value) {
        (void)corvantis::core::read_patch(*value);
        (void)corvantis::core::read_hotkeys_value(*value);
    }
    return 0;
}
