/*
 * Checks how the scheme is read from a URL and how a reference, such as a redirect target,
 * resolves against a base. Both functions give an empty result for input they cannot use.
 */
#include "support/url.hpp"

#include <gtest/gtest.h>

namespace corvantis::support {
namespace {

TEST(Url, SchemeAsTheParserReadsIt) {
    const struct {
        const char* url;
        const char* scheme;  // nullptr: not an absolute URL
    } cases[] = {
        {"https://updates.example/a", "https"},
        {"HTTPS://updates.example/a", "https"},
        {"http://updates.example/a", "http"},
        {"ftp://updates.example/a", "ftp"},
        {"updates.example/a", nullptr},
        {"/relative/path", nullptr},
        {"", nullptr},
    };
    // The upper-case HTTPS must come back in lower case, so callers can compare schemes directly.
    for (const auto& c : cases) {
        auto scheme = url_scheme(c.url);
        if (c.scheme == nullptr) {
            EXPECT_FALSE(scheme) << c.url;
        } else {
            ASSERT_TRUE(scheme) << c.url;
            EXPECT_EQ(*scheme, c.scheme) << c.url;
        }
    }
}

TEST(Url, ReferencesResolveAgainstTheBase) {
    // Port, folder and query each matter: relative paths keep port 8443, "next.json" replaces the
    // last segment, "../up.json" climbs out of /companion/, and ?x=1 is dropped. "//c.example/q"
    // takes over just the scheme.
    const std::string base = "https://a.example:8443/companion/latest.json?x=1";
    const struct {
        const char* reference;
        const char* resolved;
    } cases[] = {
        {"https://b.example/p", "https://b.example/p"},
        {"/moved.json", "https://a.example:8443/moved.json"},
        {"next.json", "https://a.example:8443/companion/next.json"},
        {"../up.json", "https://a.example:8443/up.json"},
        {"//c.example/q", "https://c.example/q"},
        {"http://d.example/r", "http://d.example/r"},
    };
    for (const auto& c : cases) {
        auto resolved = resolve_url(base, c.reference);
        ASSERT_TRUE(resolved) << c.reference;
        EXPECT_EQ(*resolved, c.resolved) << c.reference;
    }
    EXPECT_FALSE(resolve_url("not a url", "/x"));
    // An empty reference is refused instead of yielding the base itself.
    EXPECT_FALSE(resolve_url(base, ""));
}

}  // namespace
}  // namespace corvantis::support
