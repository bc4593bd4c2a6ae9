#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace corvantis::config {

// One file of the built pages, compressed at build time (zlib) and kept in the binary.
struct EmbeddedFile {
    std::string_view path;       // "/index.html", "/assets/index-1a2b3c.js", ...
    std::string_view mime_type;  // "text/html", "text/javascript", ...
    std::span<const std::uint8_t> compressed;
    std::size_t size = 0;  // bytes once inflated
};

// The nine files of the pages and the content-security-policy hashes that belong to them.
struct EmbeddedAssets {
    std::span<const EmbeddedFile> files;
    // "'sha256-<base64>'" of each inline script of index.html, for the policy's script-src;
    // empty while the built page loads its one script by address.
    std::span<const std::string_view> csp_hashes;

    const EmbeddedFile* find(std::string_view path) const {
        for (const auto& file : files) {
            if (file.path == path)
                return &file;
        }
        return nullptr;
    }
};

// Generated at build time from ui/dist.
const EmbeddedAssets& embedded_assets();

}  // namespace corvantis::config
