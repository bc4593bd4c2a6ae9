/*
 * Checks base64_encode and base64_decode against fixed pairs and against each other. Encoding
 * turns bytes into text, while decoding returns an optional that is empty when the text is
 * refused. The tests that expect success therefore assert a value before they dereference it.
 */
#include "support/base64.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvantis::support {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(Base64, MatchesTheStandardVectorsBothWays) {
    const struct {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64_encode(bytes_of(c.plain)), c.encoded) << c.plain;
        auto decoded = base64_decode(c.encoded);
        // The empty text must give a present but empty vector, so emptiness of the bytes never
        // stands for refusal.
        ASSERT_TRUE(decoded.has_value()) << c.encoded;
        EXPECT_EQ(*decoded, bytes_of(c.plain)) << c.encoded;
    }
}

TEST(Base64, RoundTripsEveryByteValueWithTheStandardAlphabet) {
    std::vector<std::uint8_t> bytes(256);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i);
    }
    const std::string text = base64_encode(bytes);
    // Byte 249 starts a group of three and 249 >> 2 is 62, spelled '+'; byte 252 starts the next
    // and gives 63, spelled '/'. An encoder with the URL-safe alphabet fails here.
    EXPECT_NE(text.find('+'), std::string::npos);
    EXPECT_NE(text.find('/'), std::string::npos);
    auto decoded = base64_decode(text);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, bytes);
}

TEST(Base64, DecodeRefusesTextThatIsNotBase64AsAWhole) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"missing padding", "Zg"},
        {"short padding", "Zg="},
        {"padding too long", "Zm9vYmFy===="},
        {"a character outside the alphabet", "Zm9v!A=="},
        {"URL-safe alphabet", "-_-_"},
        {"trailing line break", "Zm9v\n"},
        {"leading space", " Zm9v"},
        {"text after the padding", "Zg==Zg=="},
        {"stray bits in the last group", "Zh=="},
    };
    // "Zh==" carries the same eight leading bits as "Zg==", the byte 'f', but its four unused bits
    // are 0001 instead of zero.
    for (const auto& c : cases) {
        EXPECT_FALSE(base64_decode(c.text).has_value()) << c.name;
    }
}

}  // namespace
}  // namespace corvantis::support
