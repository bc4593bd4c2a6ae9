// Build-time tool: compresses the built pages into a C++ source that defines embedded_assets(),
// so the program serves them without reading anything from disk.
//
//   embed_assets <built pages folder> <generated .cpp>

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tools/dist_layout.hpp"
#include "tools/inline_scripts.hpp"

namespace fs = std::filesystem;

namespace {

struct Failure {
    std::string text;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        throw Failure{"cannot open " + path.string()};
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        throw Failure{"cannot read " + path.string()};
    return std::move(bytes).str();
}

std::vector<unsigned char> deflate_all(const std::string& bytes) {
    uLongf length = compressBound(bytes.size());
    std::vector<unsigned char> out(length);
    if (compress2(out.data(), &length, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(),
                  Z_BEST_COMPRESSION) != Z_OK) {
        throw Failure{"zlib could not compress a file"};
    }
    out.resize(length);
    return out;
}

// A C++ string literal; octal escapes keep any byte safe.
std::string literal(std::string_view text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f || c == '?') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::vector<std::string> list_files(const fs::path& root) {
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        throw Failure{root.string() + " is not a folder of built pages (run the page build)"};
    }
    std::vector<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(root, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory())
            continue;
        paths.push_back(fs::relative(it->path(), root).generic_string());
    }
    if (error)
        throw Failure{"cannot list " + root.string() + ": " + error.message()};
    return paths;
}

std::string generate(const fs::path& root) {
    auto layout = corvantis::tools::check_dist_layout(list_files(root));
    if (!layout)
        throw Failure{root.string() + ": " + layout.error()};

    std::ostringstream out;
    out << "// Generated at build time by embed_assets from the built pages; do not edit.\n"
           "#include \"config/embedded_assets.hpp\"\n\n"
           "namespace corvantis::config {\nnamespace {\n\n";
    std::vector<std::string> hashes;
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i < layout->size(); ++i) {
        const std::string bytes = read_file(root / (*layout)[i].path.substr(1));
        if ((*layout)[i].path == "/index.html") {
            for (const auto& body : corvantis::tools::inline_script_bodies(bytes)) {
                hashes.push_back(corvantis::tools::csp_hash_source(body));
            }
        }
        sizes.push_back(bytes.size());
        const auto compressed = deflate_all(bytes);
        out << "constexpr std::uint8_t file_" << i << "[] = {";
        for (std::size_t b = 0; b < compressed.size(); ++b) {
            out << (b % 24 == 0 ? "\n    " : " ") << static_cast<unsigned>(compressed[b]) << ',';
        }
        out << "\n};\n\n";
    }
    out << "constexpr EmbeddedFile files[] = {\n";
    for (std::size_t i = 0; i < layout->size(); ++i) {
        out << "    {" << literal((*layout)[i].path) << ", " << literal((*layout)[i].mime_type)
            << ", file_" << i << ", " << sizes[i] << "},\n";
    }
    out << "};\n\n"
           "// The 'sha256-<base64>' source of each inline script of index.html, for the\n"
           "// policy's script-src when the shell serves the page; the built page loads its\n"
           "// one script by address, so this is normally empty.\n";
    if (hashes.empty()) {
        out << "constexpr std::span<const std::string_view> csp_hashes;\n";
    } else {
        out << "constexpr std::string_view csp_hashes[] = {\n";
        for (const auto& hash : hashes)
            out << "    " << literal(hash) << ",\n";
        out << "};\n";
    }
    out << "\nconstexpr EmbeddedAssets assets{files, csp_hashes};\n\n"
           "}  // namespace\n\n"
           "const EmbeddedAssets& embedded_assets() { return assets; }\n\n"
           "}  // namespace corvantis::config\n";
    return std::move(out).str();
}

// Through a temporary file, so a failed run never leaves half a source for the compiler.
void write_source(const fs::path& target, const std::string& text) {
    std::error_code error;
    const fs::path temporary = target.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out)
            throw Failure{"cannot write " + temporary.string()};
    }
    fs::rename(temporary, target, error);
    if (error)
        throw Failure{"cannot replace " + target.string() + ": " + error.message()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: embed_assets <built pages folder> <generated .cpp>\n";
        return 2;
    }
    try {
        write_source(argv[2], generate(argv[1]));
    } catch (const Failure& failure) {
        std::cerr << "embed_assets: " << failure.text << '\n';
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "embed_assets: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
