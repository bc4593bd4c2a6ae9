#pragma once

// What the reference fetch reads from and puts into headers: plain decisions over values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/shared_states.hpp"

namespace corvantis::core {

// The header's text when every byte is 0x20-0x7E or tab; none otherwise, or when absent.
std::optional<std::string> header_value_text(std::optional<std::string_view> value);

// The If-None-Match value for a local copy: its tag when shorter than 128 bytes and every
// byte is 0x20-0x7E or tab. A stored tag is whatever a page or a hand-edited file put there,
// and any other byte would make every later request for the champion unbuildable.
std::optional<std::string> conditional_tag(const Cached& local);
std::optional<std::string> conditional_tag(const std::optional<Cached>& local);

// A head whose body is worth reading: status 2xx, a Content-Type of visible text beginning
// with "application/json" (compared byte for byte), no declared length over the body limit.
bool head_is_acceptable(int status, std::optional<std::string_view> content_type,
                        std::optional<std::uint64_t> declared_length);

// The response's tag as it is kept: visible text shorter than 128 bytes, else none.
std::optional<std::string> kept_entity_tag(std::optional<std::string_view> etag);

}  // namespace corvantis::core
