#pragma once

// A parsed JSON document as one flat list of entries in document order. Records are read from it
// without building a DOM, and a container can be skipped in one step, so members a record does
// not name cost only their parse.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace corvantis::support {

enum class JsonKind : std::uint8_t {
    null,
    boolean,
    integer,           // a negative integer
    unsigned_integer,  // a non-negative integer
    real,              // a number with a fraction or an exponent, or too large for 64 bits
    string,
    key,  // a member name; its value follows as the next entry
    object,
    array,
};

struct JsonEntry {
    JsonKind kind = JsonKind::null;
    bool boolean = false;
    // string and key: byte length; object: member count; array: element count.
    std::uint32_t size = 0;
    // integer, unsigned_integer, real: the value's bits; string and key: offset into the text
    // store; object and array: index of the entry after the container's last descendant.
    std::uint64_t payload = 0;

    std::int64_t integer() const { return static_cast<std::int64_t>(payload); }
    std::uint64_t unsigned_integer() const { return payload; }
    double real() const { return std::bit_cast<double>(payload); }
};

class JsonTape {
public:
    const JsonEntry& operator[](std::size_t index) const { return entries_[index]; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    std::string_view text(const JsonEntry& entry) const {
        return {strings_.data() + entry.payload, entry.size};
    }
    // Index of the entry that follows the value at `index` with everything inside it.
    std::size_t after(std::size_t index) const {
        const JsonEntry& entry = entries_[index];
        if (entry.kind == JsonKind::object || entry.kind == JsonKind::array) {
            return static_cast<std::size_t>(entry.payload);
        }
        return index + 1;
    }

    // Building, used by the parser and by the conversion from a parsed value.
    void reserve(std::size_t text_bytes);
    void add_scalar(JsonKind kind, std::uint64_t payload, bool boolean = false);
    void add_string(JsonKind kind, std::string_view text);  // kind string or key
    std::size_t open(JsonKind kind);                        // object or array
    void close(std::size_t opened, std::uint32_t count);

private:
    std::vector<JsonEntry> entries_;
    std::string strings_;
};

// Parses `text` into a tape: refuses a text over `byte_limit` bytes, a leading byte-order mark,
// empty text, malformed JSON, invalid UTF-8, nesting deeper than 128 arrays and objects, and
// anything but white space after the value.
// Repeated keys stay on the tape; the record reader decides what they mean.
Result<JsonTape> parse_json_tape(std::string_view text, std::size_t byte_limit);

JsonTape json_tape_of(const nlohmann::json& value);

enum class JsonRepeatedKeys { last_wins, refuse };

// Builds a DOM of the value at `index`.
Result<nlohmann::json> json_value_of(const JsonTape& tape, std::size_t index,
                                     JsonRepeatedKeys repeated);

}  // namespace corvantis::support
