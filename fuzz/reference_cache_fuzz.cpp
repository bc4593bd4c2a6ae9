// A cached reference file: an accepted record writes in its compact form, and that form, when
// it fits the cache's limit as every stored file does, reads again to the same data and tag and
// writes to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/reference_cache.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvantis;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto cached = support::parse_record<core::Cached>(bytes, core::reference_size_limit);
    if (!cached) {
        return 0;
    }
    std::string written;
    if (!write_cached(*cached, written)) {
        std::abort();  // text read from JSON is UTF-8 throughout
    }
    if (written.size() > core::reference_size_limit) {
        return 0;
    }
    auto again = support::parse_record<core::Cached>(written, core::reference_size_limit);
    if (!again || again->data != cached->data || again->etag != cached->etag) {
        std::abort();
    }
    std::string rewritten;
    if (!write_cached(*again, rewritten) || rewritten != written) {
        std::abort();
    }
    const auto copy = core::clone_cached(*again);
    if (copy.data != again->data || copy.etag != again->etag) {
        std::abort();
    }
    return 0;
}
