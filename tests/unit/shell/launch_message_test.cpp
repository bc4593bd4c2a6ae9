/*
 * Checks the byte form in which one launch travels to another process. Launches go through
 * encode_launch and then decode_launch and must come back equal, while hand-made or cut byte
 * sequences must be refused by decode_launch. The last test covers launches too large for one
 * message, where encoding gives up content in order to stay within max_launch_message_bytes.
 */
#include "shell/launch_message.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace corvantis::shell {

// Has to stand in the namespace of Launch, outside the unnamed one, because GoogleTest finds
// printers by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const Launch& launch) {
    out << "{";
    for (const auto& argument : launch.arguments)
        out << "[" << argument << "]";
    return out << " in " << launch.working_directory << "}";
}

namespace {

TEST(LaunchMessage, RoundTripsArgumentsAndFolder) {
    // The length 10 covers three letters, the zero byte and six letters; built from the literal
    // alone, the string would end after "nul".
    Launch cases[] = {
        {{}, ""},
        {{"/usr/bin/Corvantis"}, "/home/player"},
        {{"Corvantis", "--flag", "", "with space", std::string("nul\0inside", 10)}, "/tmp/ünïcode"},
    };
    for (const auto& launch : cases) {
        auto bytes = encode_launch(launch);
        auto decoded = decode_launch(bytes);
        ASSERT_TRUE(decoded.has_value()) << launch << ": " << decoded.error();
        EXPECT_EQ(*decoded, launch);
    }
}

TEST(LaunchMessage, RefusesDamagedMessages) {
    auto good = encode_launch({{"a", "bc"}, "/x"});
    std::vector<std::uint8_t> with_extra = good;
    with_extra.push_back(0);
    std::vector<std::uint8_t> huge_count = {0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0};
    // One argument that claims 65535 bytes, low byte first, with a single byte behind it.
    std::vector<std::uint8_t> long_text = {1, 0, 0, 0, 0xff, 0xff, 0, 0, 'a'};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"truncated count", {1, 0}},
        {"cut in the middle", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {"bytes left over", with_extra},
        {"count larger than the message", huge_count},
        {"text longer than the message", long_text},
        {"above the limit", std::vector<std::uint8_t>(max_launch_message_bytes + 1, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(decode_launch(c.bytes).has_value()) << c.name;
    }
}

// Arguments past the limit are never used by the running instance, so the launch goes without
// them rather than not at all.
TEST(LaunchMessage, ALaunchAboveTheLimitGoesWithoutItsArguments) {
    // The eight bytes kept free hold the argument count and the folder's length, four bytes each,
    // so this folder without arguments fills a message exactly.
    const std::string folder_at_limit(max_launch_message_bytes - 8, 'f');
    struct Case {
        const char* name;
        Launch launch;
        Launch handed;
    } cases[] = {
        {"one huge argument",
         {{std::string(max_launch_message_bytes, 'a')}, "/home/p"},
         {{}, "/home/p"}},
        {"many arguments that pass it together",
         {std::vector<std::string>(300, std::string(1024, 'b')), "/tmp"},
         {{}, "/tmp"}},
        {"exactly at the limit", {{}, folder_at_limit}, {{}, folder_at_limit}},
        {"a folder past it", {{"x"}, folder_at_limit + "g"}, {{}, ""}},
    };
    for (const auto& c : cases) {
        auto bytes = encode_launch(c.launch);
        // Content is given up in two stages: arguments go first, and a folder that is still one
        // byte too long goes as well.
        EXPECT_LE(bytes.size(), max_launch_message_bytes) << c.name;
        auto decoded = decode_launch(bytes);
        ASSERT_TRUE(decoded.has_value()) << c.name << ": " << decoded.error();
        EXPECT_EQ(*decoded, c.handed) << c.name;
    }
}

}  // namespace
}  // namespace corvantis::shell
