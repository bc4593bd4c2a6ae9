/*
 * Checks the two steps that let a page run its own scripts and styles under a content security
 * policy. complete_policy writes a nonce and script hashes into the policy text, and place_nonce
 * puts a nonce on the matching start tags of the HTML. Both have to carry the same nonce for the
 * browser to accept the tags.
 */
#include "shell/page_policy.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace corvantis::shell {
namespace {

constexpr std::string_view policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' https://cdn.example asset: http://asset.localhost; font-src 'self'; "
    "connect-src 'self' ipc: http://ipc.localhost; object-src 'none'; base-uri 'none'; "
    "frame-src 'none'; form-action 'none'";

TEST(CompletePolicy, AddsTheNonceToScriptsAndStylesAndTheHashesToScriptsOnly) {
    std::array<std::string_view, 1> hashes{"'sha256-abc='"};
    // The expected text repeats the other directives unchanged, so a source that slips into the
    // wrong directive shows up as well.
    auto completed = complete_policy(policy, "N0nce", hashes);
    EXPECT_EQ(completed,
              "default-src 'self'; script-src 'self' 'nonce-N0nce' 'sha256-abc='; "
              "style-src 'self' 'unsafe-inline' 'nonce-N0nce'; "
              "img-src 'self' https://cdn.example asset: http://asset.localhost; font-src 'self'; "
              "connect-src 'self' ipc: http://ipc.localhost; object-src 'none'; base-uri 'none'; "
              "frame-src 'none'; form-action 'none'");
}

// Browsers ignore 'unsafe-inline' in a directive that also has a nonce, so inline styles without
// one would stop working if the nonce were added here.
TEST(CompletePolicy, LeavingTheStyleNonceOutKeepsUnsafeInlineStylesWorking) {
    auto completed = complete_policy(policy, "N0nce", {}, StyleNonce::leave_out);
    EXPECT_NE(completed.find("script-src 'self' 'nonce-N0nce';"), std::string::npos) << completed;
    EXPECT_NE(completed.find("style-src 'self' 'unsafe-inline';"), std::string::npos) << completed;
}

TEST(CompletePolicy, APolicyWithoutScriptOrStyleDirectivesGetsThem) {
    // The added directives start from 'self', not from the 'none' of default-src, which they
    // replace for scripts and styles.
    auto completed = complete_policy("default-src 'none'", "n", {});
    EXPECT_EQ(completed,
              "default-src 'none'; script-src 'self' 'nonce-n'; style-src 'self' 'nonce-n'");
}

TEST(CompletePolicy, DirectiveNamesMatchWholeWords) {
    // The longer name comes first, so a search for the bare prefix "script-src" would put the
    // nonce into the wrong directive.
    auto completed = complete_policy("script-src-elem 'self'; script-src 'self'", "n", {});
    EXPECT_EQ(completed,
              "script-src-elem 'self'; script-src 'self' 'nonce-n'; style-src 'self' 'nonce-n'");
}

TEST(PlaceNonce, MarksEveryScriptAndStyleStartTagAndNothingElse) {
    // The character after the name decides: a blank or ">" ends it, while the "s" in "<scripts>"
    // makes it another tag. With "<script" at the end of the text nothing follows, so it stays as
    // it is. The tag's own upper or lower case is kept.
    struct Case {
        const char* name;
        const char* html;
        const char* expected;
    } cases[] = {
        {"module script", R"(<script type="module" src="/a.js"></script>)",
         R"(<script nonce="N" type="module" src="/a.js"></script>)"},
        {"bare script tag", "<script>x()</script>", R"(<script nonce="N">x()</script>)"},
        {"style element", "<style>a{}</style>", R"(<style nonce="N">a{}</style>)"},
        {"upper-case tag", "<SCRIPT src=x></SCRIPT>", R"(<SCRIPT nonce="N" src=x></SCRIPT>)"},
        {"two scripts", "<script></script><script></script>",
         R"(<script nonce="N"></script><script nonce="N"></script>)"},
        {"similar tag names stay", "<scripts><styles><link rel=stylesheet>",
         "<scripts><styles><link rel=stylesheet>"},
        {"end tags stay", "</script></style>", "</script></style>"},
        {"no tags", "plain text", "plain text"},
        {"tag at the very end is incomplete", "<script", "<script"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(place_nonce(c.html, "N"), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace corvantis::shell
