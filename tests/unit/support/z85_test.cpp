/*
 * Checks Z85 encoding and decoding, which turn each 4 bytes into 5 characters and back, and the
 * invocation keys built on them. Known texts fix the format, a round trip covers all byte values,
 * and bad lengths, characters and groups must be refused.
 */
#include "support/z85.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvantis::support {
namespace {

// A character's position here is its digit value in base 85, from 0 for '0' to 84 for '#'.
constexpr std::string_view z85_alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

TEST(Z85, EncodesAndDecodesTheReferenceVector) {
    const std::vector<std::uint8_t> bytes = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    auto text = z85_encode(bytes);
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(*text, "HelloWorld");

    auto decoded = z85_decode("HelloWorld");
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(*decoded, bytes);
}

// Four bytes form one big-endian 32-bit number. 0xFFFFFFFF is 4294967295, whose base 85 digits are
// 82, 23, 54, 12 and 0, giving "%nSc0".
TEST(Z85, EncodesTheExtremeGroups) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* text;
    } cases[] = {
        {"empty", {}, ""},
        {"all zero", {0, 0, 0, 0}, "00000"},
        {"all ones", {0xFF, 0xFF, 0xFF, 0xFF}, "%nSc0"},
    };
    for (const auto& c : cases) {
        auto text = z85_encode(c.bytes);
        ASSERT_TRUE(text.has_value()) << c.name;
        EXPECT_EQ(*text, c.text) << c.name;
        auto decoded = z85_decode(c.text);
        ASSERT_TRUE(decoded.has_value()) << c.name << ": " << decoded.error();
        EXPECT_EQ(*decoded, c.bytes) << c.name;
    }
}

TEST(Z85, RoundTripsEveryByteValue) {
    std::vector<std::uint8_t> bytes(256);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(255 - i);
    }
    auto text = z85_encode(bytes);
    ASSERT_TRUE(text.has_value());
    // 256 bytes are 64 groups of 4, and 64 times 5 characters is 320.
    EXPECT_EQ(text->size(), 320u);
    auto decoded = z85_decode(*text);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(*decoded, bytes);
}

TEST(Z85, EncodeRefusesALengthThatIsNotAMultipleOfFour) {
    for (std::size_t size : {1u, 2u, 3u, 5u, 15u}) {
        EXPECT_FALSE(z85_encode(std::vector<std::uint8_t>(size, 1)).has_value()) << size;
    }
}

TEST(Z85, DecodeRefusesBadText) {
    // Cases about a bad character are 10 characters long, so length cannot be the reason for
    // refusal. The NUL case passes its length for that purpose. "%nSc1" stands for 2^32, one more
    // than four bytes can hold, although all its characters are valid.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"four characters", "Hell"},
        {"six characters", "HelloW"},
        {"a space", "Hello Worl"},
        {"a quotation mark", "Hello\"orld"},
        {"a comma", "Hell,World"},
        {"a backslash", "Hello\\orld"},
        {"an underscore", "Hello_orld"},
        {"a tilde", "~elloWorld"},
        {"a NUL byte", std::string("Hell\0World", 10)},
        {"a byte above ASCII", "Hell\xC3World"},
        {"a group one above 32 bits", "%nSc1"},
        {"the largest group", "#####"},
    };
    for (const auto& c : cases) {
        auto decoded = z85_decode(c.text);
        EXPECT_FALSE(decoded.has_value()) << c.name;
    }
}

TEST(Z85, InvocationKeysAreTwentyAlphabetCharactersAndFreshEachTime) {
    auto first = make_invocation_key();
    auto second = make_invocation_key();
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(second.has_value()) << second.error();

    for (const auto& key : {*first, *second}) {
        EXPECT_EQ(key.size(), 20u) << key;
        EXPECT_EQ(key.find_first_not_of(z85_alphabet), std::string::npos) << key;
        auto bytes = z85_decode(key);
        ASSERT_TRUE(bytes.has_value()) << key;
        // 20 characters are 4 groups, hence 16 bytes of key.
        EXPECT_EQ(bytes->size(), 16u) << key;
    }
    EXPECT_NE(*first, *second);
}

}  // namespace
}  // namespace corvantis::support
