/*
 * Both entry points go through one helper: the text becomes a tape, then the tape a nlohmann::json
 * value, and they differ just in how a repeated key is handled.
 */
#include "support/json_parse.hpp"

#include "support/json_tape.hpp"

namespace corvantis::support {

namespace {

Result<nlohmann::json> parse(std::string_view text, std::size_t byte_limit,
                             JsonRepeatedKeys repeated) {
    auto tape = parse_json_tape(text, byte_limit);
    if (!tape) {
        return fail(std::move(tape.error()));
    }
    // Entry 0 is the document's root value.
    return json_value_of(*tape, 0, repeated);
}

}  // namespace

Result<nlohmann::json> parse_json(std::string_view text, std::size_t byte_limit) {
    return parse(text, byte_limit, JsonRepeatedKeys::last_wins);
}

Result<nlohmann::json> parse_json_strict(std::string_view text, std::size_t byte_limit) {
    return parse(text, byte_limit, JsonRepeatedKeys::refuse);
}

}  // namespace corvantis::support
