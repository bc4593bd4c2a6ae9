/*
 * Checks the page files built into the program and the function that unpacks them. The first tests
 * read the shared embedded_assets() table: its contents and types, the unpacked sizes, the links
 * from page to script, style sheet and fonts, and the script hashes kept for the content policy.
 * The last test leaves the table aside and gives inflate_file small zlib streams made on the spot,
 * sound and damaged.
 */
#include "config/embedded_assets.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "config/inflate_file.hpp"
#include "tools/inline_scripts.hpp"

namespace corvantis::config {
namespace {

// Matches by prefix, so "font/" gathers every font format while "text/css" picks out one type.
// Paths keep the table's order.
std::vector<std::string> paths_of_type(const EmbeddedAssets& assets, std::string_view prefix) {
    std::vector<std::string> paths;
    for (const auto& file : assets.files) {
        if (file.mime_type.starts_with(prefix))
            paths.emplace_back(file.path);
    }
    return paths;
}

// "/assets/a.css" gives "a.css". Without a slash, rfind returns npos, adding 1 wraps to 0, and the
// whole path comes back.
std::string file_name(std::string_view path) {
    return std::string(path.substr(path.rfind('/') + 1));
}

TEST(EmbeddedAssets, HoldTheNinePageFilesWithTheirTypes) {
    const EmbeddedAssets& assets = embedded_assets();
    // The nine are the page, the logo, one script, one style sheet and five fonts.
    ASSERT_EQ(assets.files.size(), 9u);
    ASSERT_NE(assets.find("/index.html"), nullptr);
    EXPECT_EQ(assets.find("/index.html")->mime_type, "text/html");
    ASSERT_NE(assets.find("/brand.svg"), nullptr);
    EXPECT_EQ(assets.find("/brand.svg")->mime_type, "image/svg+xml");
    EXPECT_EQ(assets.find("/missing.html"), nullptr);

    const auto scripts = paths_of_type(assets, "text/javascript");
    const auto styles = paths_of_type(assets, "text/css");
    const auto fonts = paths_of_type(assets, "font/");
    ASSERT_EQ(scripts.size(), 1u);
    ASSERT_EQ(styles.size(), 1u);
    ASSERT_EQ(fonts.size(), 5u);
    EXPECT_TRUE(scripts[0].starts_with("/assets/") && scripts[0].ends_with(".js")) << scripts[0];
    EXPECT_TRUE(styles[0].starts_with("/assets/") && styles[0].ends_with(".css")) << styles[0];
    for (const auto& font : fonts)
        EXPECT_TRUE(font.starts_with("/assets/")) << font;
}

TEST(EmbeddedAssets, EveryFileInflatesToItsStatedSize) {
    for (const auto& file : embedded_assets().files) {
        const auto bytes = inflate_file(file);
        ASSERT_TRUE(bytes.has_value()) << file.path << ": " << bytes.error();
        EXPECT_EQ(bytes->size(), file.size) << file.path;
        EXPECT_GT(file.size, 0u) << file.path;
    }
}

TEST(EmbeddedAssets, PageReferencesTheEmbeddedScriptStyleSheetAndFonts) {
    const EmbeddedAssets& assets = embedded_assets();
    const auto page = inflate_file(*assets.find("/index.html"));
    ASSERT_TRUE(page.has_value());
    // Script and style names are looked up rather than written out, so the test doesn't depend on
    // what the files are called.
    const auto script = paths_of_type(assets, "text/javascript").at(0);
    const auto style = paths_of_type(assets, "text/css").at(0);
    EXPECT_NE(page->find("src=\"" + script + "\""), std::string::npos) << script << "\n" << *page;
    EXPECT_NE(page->find("href=\"" + style + "\""), std::string::npos) << style << "\n" << *page;
    EXPECT_NE(page->find("/brand.svg"), std::string::npos) << *page;

    // The fonts are reached only through the style sheet.
    const auto sheet = inflate_file(*assets.find(style));
    ASSERT_TRUE(sheet.has_value());
    for (const auto& font : paths_of_type(assets, "font/")) {
        // Only the file name is searched for, so the directory part of the sheet's reference
        // doesn't matter.
        EXPECT_NE(sheet->find(file_name(font)), std::string::npos) << font;
    }
}

TEST(EmbeddedAssets, PolicyHashesAreThoseOfThePagesInlineScripts) {
    const EmbeddedAssets& assets = embedded_assets();
    const auto page = inflate_file(*assets.find("/index.html"));
    ASSERT_TRUE(page.has_value());
    std::vector<std::string> expected;
    // Hashes are computed again from the unpacked page. A browser refuses an inline script whose
    // hash differs from the policy's, so the stored list must agree in number, content and order.
    for (const auto& body : tools::inline_script_bodies(*page)) {
        expected.push_back(tools::csp_hash_source(body));
    }
    const std::vector<std::string> stored(assets.csp_hashes.begin(), assets.csp_hashes.end());
    EXPECT_EQ(stored, expected);
}

// `length` goes in as the buffer's capacity, the worst case for this input, and comes back as the
// bytes written, to which the buffer is then cut.
std::vector<std::uint8_t> deflate(std::string_view text) {
    uLongf length = compressBound(text.size());
    std::vector<std::uint8_t> out(length);
    compress(out.data(), &length, reinterpret_cast<const Bytef*>(text.data()), text.size());
    out.resize(length);
    return out;
}

TEST(InflateFile, RefusesDataThatDoesNotMatchItsStatedSize) {
    const auto good = deflate("<!doctype html><title>x</title>");
    auto truncated = good;
    truncated.resize(good.size() / 2);
    auto corrupt = good;
    // XOR with a non-zero value is certain to change the byte, while the stream keeps its length.
    corrupt[good.size() / 2] ^= 0x5a;
    const std::vector<std::uint8_t> empty_stream = deflate("");
    const std::vector<std::uint8_t> none;

    // `data` only refers to the vectors above, which therefore have to outlive the table.
    struct Case {
        const char* name;
        std::span<const std::uint8_t> data;
        std::size_t size;
        bool ok;
    };
    // The sample text is 31 characters long, so 32 and 30 miss by one on either side. An empty
    // file still has a stream, unlike the case with no data.
    const Case cases[] = {
        {"exact", good, 31, true},
        {"empty file", empty_stream, 0, true},
        {"stated size too large", good, 32, false},
        {"stated size too small", good, 30, false},
        {"truncated stream", truncated, 31, false},
        {"corrupt stream", corrupt, 31, false},
        {"no data at all", none, 31, false},
    };
    for (const auto& c : cases) {
        const EmbeddedFile file{"/index.html", "text/html", c.data, c.size};
        const auto bytes = inflate_file(file);
        // Stops on a wrong outcome, since the branches below read the value or the error without
        // asking again.
        ASSERT_EQ(bytes.has_value(), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(bytes->size(), c.size) << c.name;
        } else {
            // Each kind of damage gives the same message, which names the file but not the cause.
            EXPECT_EQ(bytes.error(), "embedded file /index.html is damaged") << c.name;
        }
    }
    // The table compares sizes only; this compares the unpacked text itself.
    EXPECT_EQ(inflate_file({"/index.html", "text/html", good, 31}).value(),
              "<!doctype html><title>x</title>");
}

}  // namespace
}  // namespace corvantis::config
