/*
 * Words the errors of the JSON readers. A refused value first gives a message without a place;
 * `place` then adds the key and the record and sets the flag that keeps outer records from adding
 * theirs. Errors made by record_error name their record from the start and carry that flag
 * already.
 */
#include "support/json_reader.hpp"

#include "support/json_writer.hpp"

namespace corvantis::support::json_detail {

namespace {

// How a refused value is named in messages: its kind, and its value for scalars.
std::string unexpected(const JsonTape& tape, const JsonEntry& entry) {
    std::string text;
    switch (entry.kind) {
        case JsonKind::null:
            return "null";
        case JsonKind::boolean:
            return entry.boolean ? "boolean `true`" : "boolean `false`";
        case JsonKind::integer:
            text = "integer `";
            append_json_integer(text, entry.integer());
            break;
        case JsonKind::unsigned_integer:
            text = "integer `";
            append_json_unsigned(text, entry.unsigned_integer());
            break;
        case JsonKind::real:
            text = "floating point `";
            append_json_real(text, entry.real());
            break;
        case JsonKind::string:
        case JsonKind::key:
            text = "string ";
            append_json_string(text, tape.text(entry));
            return text;
        case JsonKind::object:
            return "map";
        case JsonKind::array:
            return "sequence";
    }
    // Reached by the number kinds alone, whose text still lacks its closing backtick.
    text.push_back('`');
    return text;
}

}  // namespace

std::unexpected<ReadError> invalid_type(const JsonTape& tape, const JsonEntry& entry,
                                        std::string_view expected) {
    return std::unexpected(ReadError{"invalid type: " + unexpected(tape, entry) + ", expected " +
                                     std::string(expected)});
}

std::unexpected<ReadError> invalid_value(const JsonTape& tape, const JsonEntry& entry,
                                         std::string_view expected) {
    return std::unexpected(ReadError{"invalid value: " + unexpected(tape, entry) + ", expected " +
                                     std::string(expected)});
}

std::unexpected<ReadError> invalid_length(std::size_t length, std::string_view expected) {
    return std::unexpected(ReadError{"invalid length " + std::to_string(length) + ", expected " +
                                     std::string(expected)});
}

std::unexpected<ReadError> record_error(std::string_view record, std::string message) {
    // The flag is set because the record is already named: read_field would otherwise append a
    // second place as the error passes through the outer records.
    return std::unexpected(ReadError{std::string(record) + ": " + message, true});
}

std::unexpected<ReadError> unknown_field(std::string_view record, std::string_view key,
                                         const std::string_view* keys, std::size_t count) {
    // With keys x and y and the unknown key z this reads: unknown field `z`, expected one of `x`,
    // `y`.
    std::string message = "unknown field `" + std::string(key) + "`, expected one of ";
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) {
            message.append(", ");
        }
        message.append("`").append(keys[i]).append("`");
    }
    return record_error(record, std::move(message));
}

void place(ReadError& error, std::string_view key, std::string_view record) {
    // The caller checks the flag first; a second call would add a second place to the message.
    error.message.append(" for `").append(key).append("` in ").append(record);
    error.placed = true;
}

std::string integer_name(bool is_signed, int bits) {
    // (true, 32) gives "i32" and (false, 8) gives "u8".
    return (is_signed ? "i" : "u") + std::to_string(bits);
}

std::string with_elements(std::string_view record, std::size_t count) {
    // Serves as the expected part of invalid_length when a record in array form has the wrong
    // size.
    return std::string(record) + " with " + std::to_string(count) + " elements";
}

}  // namespace corvantis::support::json_detail
