/*
 * Converts between bytes and Z85 text in groups of four bytes and five characters, and makes a
 * random key in that form. Both directions share one alphabet: the encoder indexes it directly,
 * the decoder uses a reverse table built from it at compile time. Empty input is a valid length
 * and gives an empty result.
 */
#include "support/z85.hpp"

#include <array>

#include "support/random_bytes.hpp"

namespace corvantis::support {

namespace {

constexpr std::string_view alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
// The encoder indexes with a remainder from 0 to 84, so a shorter alphabet would be read past its
// end.
static_assert(alphabet.size() == 85);

constexpr int not_a_digit = -1;

constexpr std::array<int, 256> digit_values = [] {
    std::array<int, 256> values{};
    values.fill(not_a_digit);
    // The cast to unsigned char here and in the decoder keeps bytes above 127 from becoming
    // negative indexes.
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    }
    return values;
}();

constexpr std::size_t invocation_key_bytes = 16;

}  // namespace

Result<std::string> z85_encode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % 4 != 0) {
        return fail("Z85 input length is not a multiple of 4");
    }
    std::string text;
    text.reserve(bytes.size() / 4 * 5);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t value = (std::uint32_t{bytes[i]} << 24) |
                              (std::uint32_t{bytes[i + 1]} << 16) |
                              (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
        char group[5];
        // Division yields the lowest digit first, so the group is filled from the back. Bytes 0,
        // 0, 1, 0 make 256, which is 3 * 85 + 1, and come out as "00031".
        for (int d = 4; d >= 0; --d) {
            group[d] = alphabet[value % 85];
            value /= 85;
        }
        text.append(group, 5);
    }
    return text;
}

Result<std::vector<std::uint8_t>> z85_decode(std::string_view text) {
    if (text.size() % 5 != 0) {
        return fail("Z85 text length is not a multiple of 5");
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 5 * 4);
    for (std::size_t i = 0; i < text.size(); i += 5) {
        // 85^5 exceeds 2^32, so a group such as "#####" would silently wrap in 32 bits.
        std::uint64_t value = 0;
        for (std::size_t d = 0; d < 5; ++d) {
            const int digit = digit_values[static_cast<unsigned char>(text[i + d])];
            if (digit == not_a_digit) {
                return fail("Z85 text holds a character outside the alphabet");
            }
            value = value * 85 + static_cast<std::uint64_t>(digit);
        }
        // Five digits reach 4437053124 while 32 bits end at 4294967295; without this check the
        // excess would be cut off by the byte casts below.
        if (value > 0xFFFFFFFFu) {
            return fail("Z85 group exceeds 32 bits");
        }
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    return bytes;
}

Result<std::string> make_invocation_key() {
    std::array<std::uint8_t, invocation_key_bytes> bytes{};
    if (auto filled = fill_random(bytes); !filled) {
        return std::unexpected(filled.error());
    }
    // The key's 16 bytes are a multiple of 4, so the length check passes.
    return z85_encode(bytes);
}

}  // namespace corvantis::support
