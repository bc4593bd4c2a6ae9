/*
 * Decides which response heads are worth reading on and which entity tags are kept or sent,
 * working on plain values without a request object. Text values pass through header_value_text, so
 * a single byte outside the visible range makes the whole value count as absent.
 */
#include "core/reference_headers.hpp"

#include <algorithm>

#include "core/reference_cache.hpp"

namespace corvantis::core {

namespace {

constexpr std::size_t tag_limit = 128;  // a tag of this many bytes is neither sent nor kept
constexpr std::string_view json_media_type = "application/json";

bool visible_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
}

}  // namespace

std::optional<std::string> header_value_text(std::optional<std::string_view> value) {
    if (!value || !std::all_of(value->begin(), value->end(), visible_byte)) {
        return std::nullopt;
    }
    return std::string(*value);
}

std::optional<std::string> conditional_tag(const Cached& local) {
    if (!local.etag) {
        return std::nullopt;
    }
    return kept_entity_tag(*local.etag);
}

std::optional<std::string> conditional_tag(const std::optional<Cached>& local) {
    return local ? conditional_tag(*local) : std::nullopt;
}

bool head_is_acceptable(int status, std::optional<std::string_view> content_type,
                        std::optional<std::uint64_t> declared_length) {
    if (status < 200 || status > 299) {
        return false;
    }
    auto media = header_value_text(content_type);
    // The match is a case-sensitive prefix: "application/json; charset=utf-8" passes and
    // "Application/JSON" does not.
    if (!media || !media->starts_with(json_media_type)) {
        return false;
    }
    // A missing length passes and leaves the limit to the body read; a length equal to the limit
    // passes as well.
    return !declared_length || *declared_length <= reference_size_limit;
}

std::optional<std::string> kept_entity_tag(std::optional<std::string_view> etag) {
    auto text = header_value_text(etag);
    // A tag of 127 bytes is kept and one of 128 is dropped. An empty tag is kept, since it has no
    // byte that could fail the check.
    if (!text || text->size() >= tag_limit) {
        return std::nullopt;
    }
    return text;
}

}  // namespace corvantis::core
