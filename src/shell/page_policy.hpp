#pragma once

// How a served page gets its content security policy: the configured policy plus a nonce
// fresh for each load and the stored script hashes, with the same nonce placed on the page's
// own script and style elements.

#include <span>
#include <string>
#include <string_view>

namespace corvantis::shell {

// Whether the nonce goes into style-src too. The development server's client injects the pages'
// styles at run time without a nonce, and a nonce in style-src would void its 'unsafe-inline'.
enum class StyleNonce { add, leave_out };

// Adds 'nonce-<nonce>' to script-src and, unless left out, to style-src, and the hashes to
// script-src. A policy without one of these directives gets it, starting from 'self'.
std::string complete_policy(std::string_view policy, std::string_view nonce,
                            std::span<const std::string_view> script_hashes,
                            StyleNonce style_nonce = StyleNonce::add);

// Puts nonce="<nonce>" on every <script> and <style> start tag of the document.
std::string place_nonce(std::string_view html, std::string_view nonce);

}  // namespace corvantis::shell
