// The per-account import settings file: whatever is accepted is written back in the one form
// the program saves, and that form reads again to the same record and fits the size limit.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "league/import_settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvantis::league;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto owned = read_import_settings(bytes);
    if (!owned) {
        return 0;
    }
    const auto written = write_import_settings(*owned);
    if (written.size() > import_settings_limit) {
        std::abort();
    }
    auto again = read_import_settings(written);
    if (!again || *again != *owned || write_import_settings(*again) != written) {
        std::abort();
    }
    return 0;
}
