/*
 * Writes one nonce into two texts: the policy and the page. complete_policy splits the policy at
 * semicolons, extends the directives it knows and joins them again, while place_nonce copies the
 * HTML and inserts an attribute into matching start tags. They share no state, so the caller must
 * give both the same nonce, or the page's own scripts will not match the policy.
 */
#include "shell/page_policy.hpp"

#include <cctype>
#include <vector>

namespace corvantis::shell {
namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// A directive without sources has no blank; find_first_of then gives npos and substr returns the
// whole text as the name.
std::string_view directive_name(std::string_view directive) {
    return directive.substr(0, directive.find_first_of(" \t"));
}

bool is_name_end(char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '>' || c == '/';
}

// Only the page's letters are lowered, so name must be given in lower case. The character after
// the name must end it: "<SCRIPT>" matches "script", "<scripts>" does not.
bool starts_tag(std::string_view html, std::size_t at, std::string_view name) {
    // Covers '<', the name and one character more, which keeps the reads below in range: "script"
    // needs 8 characters from at.
    if (html.size() < at + 1 + name.size() + 1 || html[at] != '<')
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(html[at + 1 + i])) != name[i])
            return false;
    }
    return is_name_end(html[at + 1 + name.size()]);
}

}  // namespace

std::string complete_policy(std::string_view policy, std::string_view nonce,
                            std::span<const std::string_view> script_hashes,
                            StyleNonce style_nonce) {
    std::string nonce_source = "'nonce-" + std::string(nonce) + "'";
    std::vector<std::string> directives;
    std::size_t start = 0;
    // start may equal the size, after a trailing ';' or for an empty policy. substr allows that
    // and yields an empty directive, which is dropped.
    while (start <= policy.size()) {
        auto end = policy.find(';', start);
        auto directive =
            trim(policy.substr(start, end == std::string_view::npos ? end : end - start));
        if (!directive.empty())
            directives.emplace_back(directive);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    bool has_script = false;
    bool has_style = false;
    for (auto& directive : directives) {
        auto name = directive_name(directive);
        if (name == "script-src") {
            has_script = true;
            directive += " " + nonce_source;
            for (auto hash : script_hashes)
                directive += " " + std::string(hash);
        } else if (name == "style-src") {
            has_style = true;
            if (style_nonce == StyleNonce::add)
                directive += " " + nonce_source;
        }
    }
    // Runs after the loop, when it is certain that no directive of that name was there to extend.
    if (!has_script) {
        std::string directive = "script-src 'self' " + nonce_source;
        for (auto hash : script_hashes)
            directive += " " + std::string(hash);
        directives.push_back(std::move(directive));
    }
    if (!has_style)
        directives.push_back("style-src 'self' " + nonce_source);

    std::string completed;
    for (const auto& directive : directives) {
        if (!completed.empty())
            completed += "; ";
        completed += directive;
    }
    return completed;
}

std::string place_nonce(std::string_view html, std::string_view nonce) {
    std::string attribute = " nonce=\"" + std::string(nonce) + "\"";
    std::string out;
    // Room for four tags; a page with more only costs a reallocation.
    out.reserve(html.size() + 4 * attribute.size());
    std::size_t copied = 0;
    for (std::size_t at = html.find('<'); at != std::string_view::npos;
         at = html.find('<', at + 1)) {
        std::size_t name_length = 0;
        if (starts_tag(html, at, "script")) {
            name_length = 6;
        } else if (starts_tag(html, at, "style")) {
            name_length = 5;
        } else {
            continue;
        }
        // For "<script src=x>" at 0 this is 7: "<script" is copied, the attribute follows, and
        // copying resumes at " src=x>". An end tag never gets here, because '/' follows its '<'.
        auto insert_at = at + 1 + name_length;
        out.append(html.substr(copied, insert_at - copied));
        out += attribute;
        copied = insert_at;
    }
    // Copies what follows the last insertion, or the whole document when no tag matched.
    out.append(html.substr(copied));
    return out;
}

}  // namespace corvantis::shell
