// The build-time checks of the built pages: their shape and their inline-script hashes.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/dist_layout.hpp"
#include "tools/inline_scripts.hpp"

namespace corvantis::tools {
namespace {

// At namespace scope because good_dist appends the whole list, the type check loops over it and
// the "four fonts" case drops fonts[4].
const std::vector<std::string> fonts = {
    "assets/inter-latin-wght-normal-1a.woff2",      "assets/inter-latin-ext-wght-normal-2b.woff2",
    "assets/inter-cyrillic-wght-normal-3c.woff2",   "assets/inter-greek-wght-normal-4d.woff2",
    "assets/inter-vietnamese-wght-normal-5e.woff2",
};

// Returns a new list on each call: four fixed paths and the five fonts, nine in total. A refusal
// case can therefore change its list in place without affecting the next one.
std::vector<std::string> good_dist() {
    std::vector<std::string> paths = {"index.html", "brand.svg", "assets/index-Ab12.js",
                                      "assets/index-Cd34.css"};
    paths.insert(paths.end(), fonts.begin(), fonts.end());
    return paths;
}

// The paths go in without a leading slash and are looked up with one, so "brand.svg" must come
// back as "/brand.svg".
TEST(DistLayout, AcceptsTheNineFilesAndTypesThem) {
    const auto entries = check_dist_layout(good_dist());
    ASSERT_TRUE(entries.has_value()) << entries.error();
    ASSERT_EQ(entries->size(), 9u);
    // Gives "absent" when no entry has the path, so a lost file shows up as a readable mismatch
    // and the remaining checks still run.
    auto type_of = [&](std::string_view path) -> std::string {
        for (const auto& entry : *entries) {
            if (entry.path == path)
                return entry.mime_type;
        }
        return "absent";
    };
    EXPECT_EQ(type_of("/index.html"), "text/html");
    EXPECT_EQ(type_of("/brand.svg"), "image/svg+xml");
    EXPECT_EQ(type_of("/assets/index-Ab12.js"), "text/javascript");
    EXPECT_EQ(type_of("/assets/index-Cd34.css"), "text/css");
    for (const auto& font : fonts)
        EXPECT_EQ(type_of("/" + font), "font/woff2") << font;
    // The lookup above ignores order, so this is the check that holds the entries to ascending
    // path order.
    EXPECT_TRUE(std::is_sorted(entries->begin(), entries->end(),
                               [](auto& a, auto& b) { return a.path < b.path; }));
}

// One way to spoil a good list: change edits the list in place, and named_problem is text that the
// resulting error must contain.
struct BadDist {
    const char* name;
    std::function<void(std::vector<std::string>&)> change;
    const char* named_problem;
};

// Lets a failed assertion print the case by its name through "<< c".
std::ostream& operator<<(std::ostream& out, const BadDist& c) {
    return out << c.name;
}

TEST(DistLayout, RefusesAnyOtherShapeNamingWhatIsWrong) {
    // The returned lambda runs later, in the loop, after drop has ended. It must hold path by
    // value, because a reference would dangle by then; the same goes for add.
    auto drop = [](std::string path) {
        return [path](std::vector<std::string>& paths) { std::erase(paths, path); };
    };
    auto add = [](std::string path) {
        return [path](std::vector<std::string>& paths) { paths.push_back(path); };
    };
    // Each row makes one change to the nine good files, so the expected count follows directly:
    // one .js plus vendor-Ef56.js gives "2 scripts", and five fonts less fonts[4] gives "4 font
    // files". The emptied list breaks several rules at once, but the row asks just for the missing
    // page.
    const BadDist cases[] = {
        {"no page", drop("index.html"), "index.html is missing"},
        {"no logo", drop("brand.svg"), "brand.svg is missing"},
        {"no script", drop("assets/index-Ab12.js"), "0 scripts (.js) under assets/, expected 1"},
        {"second script chunk", add("assets/vendor-Ef56.js"),
         "2 scripts (.js) under assets/, expected 1"},
        {"second style sheet", add("assets/extra-Gh78.css"),
         "2 style sheets (.css) under assets/, expected 1"},
        {"four fonts", drop(fonts[4]), "4 font files under assets/, expected 5"},
        {"six fonts", add("assets/inter-greek-ext-wght-normal-6f.woff2"),
         "6 font files under assets/, expected 5"},
        {"source map", add("assets/index-Ab12.js.map"), "unexpected file assets/index-Ab12.js.map"},
        {"stray file at the top", add("robots.txt"), "unexpected file robots.txt"},
        {"script outside assets", add("app.js"), "unexpected file app.js"},
        {"nested folder", add("assets/fonts/extra.woff2"),
         "unexpected file assets/fonts/extra.woff2"},
        {"page moved into assets",
         [](auto& paths) {
             // Renaming keeps the total at nine files, so a check that merely counted files would
             // let this list through.
             std::ranges::replace(paths, std::string("index.html"),
                                  std::string("assets/index.html"));
         },
         "unexpected file assets/index.html"},
        {"empty folder", [](auto& paths) { paths.clear(); }, "index.html is missing"},
    };
    for (const auto& c : cases) {
        auto paths = good_dist();
        c.change(paths);
        const auto entries = check_dist_layout(paths);
        ASSERT_FALSE(entries.has_value()) << c;
        // Searches for a part of the message, so the error may say more than the named problem.
        EXPECT_NE(entries.error().find(c.named_problem), std::string::npos)
            << c << ": " << entries.error();
    }
}

// The bodies are expected in document order, and an empty vector means that no inline script may
// be found.
struct ScriptCase {
    const char* name;
    std::string html;
    std::vector<std::string> bodies;
};

std::ostream& operator<<(std::ostream& out, const ScriptCase& c) {
    return out << c.name;
}

TEST(InlineScripts, FindsTheBodiesOfScriptsWithoutSource) {
    // What decides is a real src attribute, not the letters "src=": the data-note row still yields
    // "run()", while SRC=/a.js yields nothing. An empty script element counts as one empty body,
    // which differs from finding no script.
    const ScriptCase cases[] = {
        {"built page: module by address",
         R"(<head><script type="module" crossorigin src="/assets/index-Ab12.js"></script>)"
         R"(<link rel="stylesheet" href="/assets/index-Cd34.css"></head>)",
         {}},
        {"one inline script",
         "<script>alert('Hello, world.');</script>",
         {"alert('Hello, world.');"}},
        {"upper case tags", "<SCRIPT type=module>go()</SCRIPT>", {"go()"}},
        {"src in upper case, unquoted", "<script SRC=/a.js></script>", {}},
        {"src text inside another attribute's value",
         R"(<script data-note="src=/a.js">run()</script>)",
         {"run()"}},
        {"mixed, in order",
         "<script>a()</script><script src='/b.js'></script><script>c()</script>",
         {"a()", "c()"}},
        {"not a script element", "<scripts>x</scripts><noscript>y</noscript>", {}},
        {"empty inline script", "<script></script>", {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inline_script_bodies(c.html), c.bodies) << c;
}

// The expected text includes the single quotes around the hash, so the result can be compared as a
// complete source expression.
TEST(InlineScripts, HashSourceIsSha256InBase64) {
    // Values from an independent SHA-256 (openssl dgst -sha256 -binary | base64).
    EXPECT_EQ(csp_hash_source("alert('Hello, world.');"),
              "'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng='");
    EXPECT_EQ(csp_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    // The line breaks and spaces at both ends belong to the hashed text. Trimming the body first
    // would give a different hash.
    EXPECT_EQ(csp_hash_source("\n  window.x = 1;\n"),
              "'sha256-71QSeJao7s9f8QkiGAobKfw51kYcHKHfLxA3M+VbI04='");
}

}  // namespace
}  // namespace corvantis::tools
