#pragma once

// The one shape of built pages the program embeds: index.html and brand.svg at the top, and under
// assets/ exactly one script, one style sheet and the five subsets of the interface font.
// Anything else (a source map, a second chunk, a stray file) means the page build changed in a
// way the shell was not made for, so the build stops instead of embedding it.

#include <algorithm>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace corvantis::tools {

struct DistEntry {
    std::string path;       // "/index.html", "/assets/index-1a2b3c.js", ...
    std::string mime_type;  // what the shell serves it as
};

inline constexpr std::size_t dist_font_count = 5;

// The type a page file is served with, by extension; empty for a kind the pages never hold.
inline std::string_view dist_mime_type(std::string_view name) {
    struct Kind {
        std::string_view extension;
        std::string_view mime_type;
    };
    static constexpr Kind kinds[] = {
        {".html", "text/html"}, {".svg", "image/svg+xml"}, {".js", "text/javascript"},
        {".css", "text/css"},   {".woff2", "font/woff2"},  {".woff", "font/woff"},
        {".ttf", "font/ttf"},   {".otf", "font/otf"},
    };
    for (const auto& kind : kinds) {
        if (name.size() > kind.extension.size() && name.ends_with(kind.extension)) {
            return kind.mime_type;
        }
    }
    return {};
}

// `relative_paths` are the regular files of the folder, '/'-separated and relative to it
// ("index.html", "assets/index-1a2b3c.js"). Answers the entries sorted by path, or a text that
// names every way the folder differs from the expected shape.
inline std::expected<std::vector<DistEntry>, std::string> check_dist_layout(
    std::vector<std::string> relative_paths) {
    std::sort(relative_paths.begin(), relative_paths.end());
    std::vector<DistEntry> entries;
    std::vector<std::string> problems;
    std::size_t scripts = 0, styles = 0, fonts = 0;
    bool has_index = false, has_logo = false;
    for (const auto& path : relative_paths) {
        const std::string_view mime = dist_mime_type(path);
        bool expected = false;
        if (path == "index.html") {
            expected = has_index = true;
        } else if (path == "brand.svg") {
            expected = has_logo = true;
        } else if (path.starts_with("assets/") && path.find('/', 7) == std::string::npos) {
            std::size_t* counter = mime == "text/javascript"   ? &scripts
                                   : mime == "text/css"        ? &styles
                                   : mime.starts_with("font/") ? &fonts
                                                               : nullptr;
            if (counter != nullptr) {
                ++*counter;
                expected = true;
            }
        }
        if (!expected) {
            problems.push_back("unexpected file " + path);
            continue;
        }
        entries.push_back({"/" + path, std::string(mime)});
    }
    if (!has_index)
        problems.push_back("index.html is missing");
    if (!has_logo)
        problems.push_back("brand.svg is missing");
    const auto count = [&](std::size_t found, std::size_t wanted, std::string_view what) {
        if (found != wanted) {
            problems.push_back(std::to_string(found) + " " + std::string(what) +
                               " under assets/, expected " + std::to_string(wanted));
        }
    };
    count(scripts, 1, "scripts (.js)");
    count(styles, 1, "style sheets (.css)");
    count(fonts, dist_font_count, "font files");
    if (problems.empty())
        return entries;
    std::string text =
        "the built pages are not index.html, brand.svg and under assets/ one script, "
        "one style sheet and five font files:";
    for (const auto& problem : problems)
        text += "\n  " + problem;
    return std::unexpected(std::move(text));
}

}  // namespace corvantis::tools
