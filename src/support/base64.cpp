#include "support/base64.hpp"

#include <sodium.h>

namespace corvantis::support {

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    constexpr int variant = sodium_base64_VARIANT_ORIGINAL;
    // The length includes the terminating NUL that libsodium writes.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), variant);
    text.pop_back();
    return text;
}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    const int result = sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(),
                                         nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL);
    // libsodium stops at the first character it cannot use and reports success for the part
    // before it; anything left over means the text was not base64 as a whole.
    if (result != 0 || end != text.data() + text.size()) {
        return fail("not valid base64");
    }
    bytes.resize(length);
    return bytes;
}

}  // namespace corvantis::support
