/*
 * Turns version text into a SemanticVersion and ranks two of them. Parsing cuts the text from the
 * right, first the part after "+", then the part after "-", and reads the three numbers from what
 * is left. compare() relies on what parsing enforced, above all that numeric identifiers carry no
 * leading zeros.
 */
#include "shell/updater/semantic_version.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace corvantis::shell::updater {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_numeric(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, is_digit);
}

bool is_identifier(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) {
        return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// Returns at least one part whatever the input: empty text gives one empty part and "a..b" gives
// "a", "" and "b", so the callers' checks catch stray separators. The parts point into `text` and
// must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

Result<std::uint64_t> number(std::string_view text) {
    if (!is_numeric(text) || (text.size() > 1 && text.front() == '0')) {
        return fail("not a version number");
    }
    std::uint64_t value = 0;
    // from_chars reports overflow, so 18446744073709551616, one past the 64-bit maximum, is
    // refused rather than wrapped.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return fail("a version number out of range");
    }
    return value;
}

// Digits are compared as text without conversion, so numeric identifiers too long for 64 bits
// still rank: "10" beats "9" by length, and "12" beats "11" by characters.
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
    const bool a_numeric = is_numeric(a);
    const bool b_numeric = is_numeric(b);
    if (a_numeric && b_numeric) {
        // Without leading zeros the longer number is the larger one.
        if (auto by_length = a.size() <=> b.size(); by_length != 0) {
            return by_length;
        }
        return a.compare(b) <=> 0;
    }
    if (a_numeric != b_numeric) {
        return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return a.compare(b) <=> 0;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    // Build metadata goes first because it may hold hyphens: in "1.0.0+a-b" a search for "-" first
    // would take "b" for a pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        for (auto identifier : split(text.substr(plus + 1), '.')) {
            if (!is_identifier(identifier)) {
                return fail("malformed build metadata");
            }
        }
        text = text.substr(0, plus);
    }
    SemanticVersion version;
    // Only the first hyphen separates, so "1.0.0-rc-1" has the single identifier "rc-1".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        for (auto identifier : split(text.substr(dash + 1), '.')) {
            if (!is_identifier(identifier) ||
                (is_numeric(identifier) && identifier.size() > 1 && identifier.front() == '0')) {
                return fail("malformed pre-release");
            }
            version.pre_release.emplace_back(identifier);
        }
        text = text.substr(0, dash);
    }
    auto numbers = split(text, '.');
    if (numbers.size() != 3) {
        return fail("a version has three numbers");
    }
    auto major = number(numbers[0]);
    auto minor = number(numbers[1]);
    auto patch = number(numbers[2]);
    if (!major || !minor || !patch) {
        return fail("malformed version number");
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::strong_ordering compare(const SemanticVersion& a, const SemanticVersion& b) {
    if (auto core = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
        core != 0) {
        return core;
    }
    // Two releases come out equal here. Otherwise true ranks above false, which puts the side
    // without identifiers on top.
    if (a.pre_release.empty() || b.pre_release.empty()) {
        // A release ranks above its pre-releases.
        return a.pre_release.empty() <=> b.pre_release.empty();
    }
    const std::size_t common = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (auto order = compare_identifiers(a.pre_release[i], b.pre_release[i]); order != 0) {
            return order;
        }
    }
    // Reached when the shared identifiers are all equal: "1.0.0-alpha" ranks below
    // "1.0.0-alpha.1".
    return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace corvantis::shell::updater
