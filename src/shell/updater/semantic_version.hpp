#pragma once

// Semantic versions (semver.org 2.0.0): MAJOR.MINOR.PATCH, an optional pre-release after "-"
// and optional build metadata after "+", which takes no part in the order.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace corvantis::shell::updater {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // identifiers; empty for a release
};

// Strict: no leading "v", no leading zeros in numbers, no empty identifiers.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

// Precedence: the three numbers, then a release above any of its pre-releases, then the
// pre-release identifiers one by one (numbers by value below words in ASCII order), then the
// longer list of identifiers.
std::strong_ordering compare(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace corvantis::shell::updater
