// The preferences file: whatever is accepted is written back and read again to the same
// record, so a stored file always loads.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/preferences_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvantis::core;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto stored = read_stored(bytes);
    if (!stored) {
        return 0;
    }
    auto written = write_stored(*stored);
    if (!written) {
        std::abort();
    }
    auto again = read_stored(*written);
    if (!again || write_stored(*again) != written) {
        std::abort();
    }
    return 0;
}
