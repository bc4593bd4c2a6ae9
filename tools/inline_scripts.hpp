#pragma once

// Inline scripts of a built page and the hash sources a content security policy needs to allow
// them. The built pages load their one script by address, so normally there are none.

#include <openssl/evp.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace corvantis::tools {

namespace detail {

inline bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view word) {
    if (text.size() - at < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i])
            return false;
    }
    return true;
}

inline std::size_t find_nocase(std::string_view text, std::size_t from, std::string_view word) {
    for (std::size_t at = from; at + word.size() <= text.size(); ++at) {
        if (starts_with_nocase(text, at, word))
            return at;
    }
    return std::string_view::npos;
}

inline bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Reads the attributes of a start tag from just after its name; answers whether one is "src"
// and moves `at` past the closing '>'.
inline bool tag_has_src(std::string_view html, std::size_t& at) {
    bool src = false;
    while (at < html.size() && html[at] != '>') {
        if (is_space(html[at]) || html[at] == '/') {
            ++at;
            continue;
        }
        const std::size_t name_start = at;
        while (at < html.size() && !is_space(html[at]) && html[at] != '=' && html[at] != '>' &&
               html[at] != '/') {
            ++at;
        }
        const std::string_view name = html.substr(name_start, at - name_start);
        if (name.size() == 3 && starts_with_nocase(name, 0, "src"))
            src = true;
        while (at < html.size() && is_space(html[at]))
            ++at;
        if (at < html.size() && html[at] == '=') {
            ++at;
            while (at < html.size() && is_space(html[at]))
                ++at;
            if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
                const std::size_t close = html.find(html[at], at + 1);
                at = close == std::string_view::npos ? html.size() : close + 1;
            } else {
                while (at < html.size() && !is_space(html[at]) && html[at] != '>')
                    ++at;
            }
        }
    }
    if (at < html.size())
        ++at;
    return src;
}

}  // namespace detail

// The text of every script element without a src attribute, in document order.
inline std::vector<std::string> inline_script_bodies(std::string_view html) {
    std::vector<std::string> bodies;
    std::size_t at = 0;
    while ((at = detail::find_nocase(html, at, "<script")) != std::string_view::npos) {
        at += 7;
        if (at < html.size() && !detail::is_space(html[at]) && html[at] != '>' && html[at] != '/') {
            continue;  // another element, such as <scripts>
        }
        const bool external = detail::tag_has_src(html, at);
        const std::size_t end = detail::find_nocase(html, at, "</script");
        const std::size_t body_end = end == std::string_view::npos ? html.size() : end;
        if (!external)
            bodies.emplace_back(html.substr(at, body_end - at));
        at = body_end;
    }
    return bodies;
}

// "'sha256-<base64 of the SHA-256 of the text>'", the source a policy names to allow it.
inline std::string csp_hash_source(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    const int encoded_length = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
    return "'sha256-" + std::string(reinterpret_cast<const char*>(encoded), encoded_length) + "'";
}

}  // namespace corvantis::tools
