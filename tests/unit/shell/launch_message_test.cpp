#include "shell/launch_message.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace corvantis::shell {

std::ostream& operator<<(std::ostream& out, const Launch& launch) {
    out << "{";
    for (const auto& argument : launch.arguments)
        out << "[" << argument << "]";
    return out << " in " << launch.working_directory << "}";
}

namespace {

TEST(LaunchMessage, RoundTripsArgumentsAndFolder) {
    Launch cases[] = {
        {{}, ""},
        {{"/usr/bin/Corvantis"}, "/home/player"},
        {{"Corvantis", "--flag", "", "with space", std::string("nul\0inside", 10)}, "/tmp/ünïcode"},
    };
    for (const auto& launch : cases) {
        auto bytes = encode_launch(launch);
        ASSERT_TRUE(bytes.has_value()) << launch;
        auto decoded = decode_launch(*bytes);
        ASSERT_TRUE(decoded.has_value()) << launch << ": " << decoded.error();
        EXPECT_EQ(*decoded, launch);
    }
}

TEST(LaunchMessage, RefusesDamagedMessages) {
    auto good = encode_launch({{"a", "bc"}, "/x"});
    ASSERT_TRUE(good.has_value());
    std::vector<std::uint8_t> with_extra = *good;
    with_extra.push_back(0);
    std::vector<std::uint8_t> huge_count = {0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0};
    std::vector<std::uint8_t> long_text = {1, 0, 0, 0, 0xff, 0xff, 0, 0, 'a'};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"truncated count", {1, 0}},
        {"cut in the middle", std::vector<std::uint8_t>(good->begin(), good->end() - 1)},
        {"bytes left over", with_extra},
        {"count larger than the message", huge_count},
        {"text longer than the message", long_text},
        {"above the limit", std::vector<std::uint8_t>(max_launch_message_bytes + 1, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(decode_launch(c.bytes).has_value()) << c.name;
    }
}

TEST(LaunchMessage, RefusesToEncodeALaunchAboveTheLimit) {
    Launch launch{{std::string(max_launch_message_bytes, 'a')}, "/"};
    EXPECT_FALSE(encode_launch(launch).has_value());
}

}  // namespace
}  // namespace corvantis::shell
