/*
 * Checks reading and ordering of version texts by the rules of Semantic Versioning. The ordering
 * test parses its texts through a helper and compares them in pairs, and the second test goes
 * through texts at the edge of the grammar, both refused and accepted.
 */
#include "shell/updater/semantic_version.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvantis::shell::updater {
namespace {

SemanticVersion version(const std::string& text) {
    auto parsed = parse_semantic_version(text);
    // Throwing fails the running test with the text in question, where reading an empty result
    // would be undefined.
    if (!parsed) {
        throw std::runtime_error(text + ": " + parsed.error());
    }
    return *parsed;
}

TEST(SemanticVersion, PrecedenceFollowsTheSemverChain) {
    // Neighbours differ by one rule each: beta.2 comes before beta.11 because numbers compare as
    // numbers, alpha.1 before alpha.beta because numbers rank below words, and 1.0.0-rc.1 before
    // 1.0.0 because a release outranks its own prereleases.
    const std::vector<std::string> ascending = {"1.0.0-alpha",
                                                "1.0.0-alpha.1",
                                                "1.0.0-alpha.beta",
                                                "1.0.0-beta",
                                                "1.0.0-beta.2",
                                                "1.0.0-beta.11",
                                                "1.0.0-rc.1",
                                                "1.0.0",
                                                "1.0.1",
                                                "1.1.0",
                                                "1.10.0",
                                                "2.0.0",
                                                "18446744073709551615.0.0"};
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            // The order of the positions is the expected result, so the 13 texts give 169
            // comparisons, including both directions and each text with itself.
            EXPECT_EQ(compare(version(ascending[i]), version(ascending[j])), i <=> j)
                << ascending[i] << " against " << ascending[j];
        }
    }
    // Build metadata takes no part in precedence.
    EXPECT_EQ(compare(version("1.0.0+build.1"), version("1.0.0+build.2")),
              std::strong_ordering::equal);
    EXPECT_EQ(compare(version("1.0.0-rc.1+x"), version("1.0.0-rc.1")), std::strong_ordering::equal);
}

TEST(SemanticVersion, MalformedTextsAreRefused) {
    // The last text is one above the largest 64-bit number, which the ordering test accepts as a
    // major version.
    for (const char* text :
         {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3-01",
          "1.2.3-a..b", "1.2.3-a_b", "1.2.3+", "1.2.3+a..b", " 1.2.3", "1.2.3 ", "-1.2.3", "1.2.x",
          "18446744073709551616.0.0"}) {
        EXPECT_FALSE(parse_semantic_version(text)) << '"' << text << '"';
    }
    // Leading zeros are barred only in numeric parts: "0a" is a word, and build metadata such as
    // "001" may have them.
    for (const char* text : {"0.0.0", "1.2.3-0", "1.2.3-0a", "1.2.3-x-y.7", "1.2.3+001"}) {
        EXPECT_TRUE(parse_semantic_version(text)) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace corvantis::shell::updater
