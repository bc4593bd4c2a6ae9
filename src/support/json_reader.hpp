/*
 * Turns tape entries into C++ values, with the reader chosen by type at compile time. Containers
 * call the readers of their elements, so nested types need no code of their own. The readers share
 * one cursor, `index`: scalars move it by one, while containers step over their own entry and let
 * each element move it on. The first refused value ends the read and its error goes up through the
 * callers, where the innermost record adds the place; the index and the output may then be half
 * done and must not be used.
 */
#pragma once

// Readers of single JSON values from a tape, one JsonReader<T> per member type the record
// reader knows (json_record.hpp says which rules they follow).

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/json_tape.hpp"

namespace corvantis::support {

// Tells the record reader at compile time which members may be absent and, unless marked
// otherwise, null.
template <class T>
inline constexpr bool is_json_optional = false;
template <class T>
inline constexpr bool is_json_optional<std::optional<T>> = true;

namespace json_detail {

struct ReadError {
    std::string message;
    bool placed = false;  // already names the record and key it belongs to
};
using ReadStatus = std::expected<void, ReadError>;

std::unexpected<ReadError> invalid_type(const JsonTape& tape, const JsonEntry& entry,
                                        std::string_view expected);
// For a number the member type cannot hold, such as 256 for a std::uint8_t, though its kind is a
// numeric one.
std::unexpected<ReadError> invalid_value(const JsonTape& tape, const JsonEntry& entry,
                                         std::string_view expected);
std::unexpected<ReadError> invalid_length(std::size_t length, std::string_view expected);
std::unexpected<ReadError> record_error(std::string_view record, std::string message);
std::unexpected<ReadError> unknown_field(std::string_view record, std::string_view key,
                                         const std::string_view* keys, std::size_t count);
void place(ReadError& error, std::string_view key, std::string_view record);
std::string integer_name(bool is_signed, int bits);
std::string with_elements(std::string_view record, std::size_t count);

}  // namespace json_detail

// JsonReader<T>::read consumes the value at `index` into `out` and moves `index` past it.
template <class T>
struct JsonReader;

// Holds for a type with a matching reader, so the containers below refuse an element type without
// one at compile time.
template <class T>
concept JsonReadable = requires(const JsonTape& tape, std::size_t& index, T& out) {
    { JsonReader<T>::read(tape, index, out) } -> std::same_as<json_detail::ReadStatus>;
};

template <>
struct JsonReader<bool> {
    static std::string expected() { return "a boolean"; }
    static json_detail::ReadStatus read(const JsonTape& tape, std::size_t& index, bool& out) {
        const JsonEntry& entry = tape[index];
        if (entry.kind != JsonKind::boolean) {
            return json_detail::invalid_type(tape, entry, expected());
        }
        out = entry.boolean;
        ++index;
        return {};
    }
};

template <std::integral T>
requires(!std::same_as<T, bool>) struct JsonReader<T> {
    static std::string expected() {
        // `digits` leaves out the sign bit, so it is added back: std::int32_t has 31 + 1 = 32 and
        // is named i32, std::uint32_t has 32 + 0 and is named u32.
        return json_detail::integer_name(std::is_signed_v<T>,
                                         std::numeric_limits<T>::digits + std::is_signed_v<T>);
    }
    static json_detail::ReadStatus read(const JsonTape& tape, std::size_t& index, T& out) {
        const JsonEntry& entry = tape[index];
        if (entry.kind == JsonKind::unsigned_integer) {
            // Compared as 64-bit unsigned before the cast, which would otherwise wrap: 300 for a
            // std::uint8_t would turn into 44.
            if (entry.unsigned_integer() >
                static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
                return json_detail::invalid_value(tape, entry, expected());
            }
            out = static_cast<T>(entry.unsigned_integer());
        } else if (entry.kind == JsonKind::integer) {
            // This branch tests the lower bound alone, which relies on the tape using this kind
            // for negative numbers. For std::int8_t, -128 passes and -129 is refused; an unsigned
            // type refuses the kind whatever the value.
            if constexpr (std::is_signed_v<T>) {
                if (entry.integer() < static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
                    return json_detail::invalid_value(tape, entry, expected());
                }
                out = static_cast<T>(entry.integer());
            } else {
                return json_detail::invalid_value(tape, entry, expected());
            }
        } else {
            return json_detail::invalid_type(tape, entry, expected());
        }
        ++index;
        return {};
    }
};

template <>
struct JsonReader<double> {
    static std::string expected() { return "f64"; }
    static json_detail::ReadStatus read(const JsonTape& tape, std::size_t& index, double& out) {
        const JsonEntry& entry = tape[index];
        switch (entry.kind) {
            case JsonKind::unsigned_integer:
                // Integers above 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
                out = static_cast<double>(entry.unsigned_integer());
                break;
            case JsonKind::integer:
                out = static_cast<double>(entry.integer());
                break;
            case JsonKind::real:
                out = entry.real();
                break;
            default:
                return json_detail::invalid_type(tape, entry, expected());
        }
        ++index;
        return {};
    }
};

template <>
struct JsonReader<std::string> {
    static std::string expected() { return "a string"; }
    static json_detail::ReadStatus read(const JsonTape& tape, std::size_t& index,
                                        std::string& out) {
        const JsonEntry& entry = tape[index];
        if (entry.kind != JsonKind::string) {
            return json_detail::invalid_type(tape, entry, expected());
        }
        out.assign(tape.text(entry));
        ++index;
        return {};
    }
};

// Any value, null included. A key repeated inside it keeps its last value.
template <>
struct JsonReader<nlohmann::json> {
    static std::string expected() { return "any value"; }
    static json_detail::ReadStatus read(const JsonTape& tape, std::size_t& index,
                                        nlohmann::json& out) {
        auto value = json_value_of(tape, index, JsonRepeatedKeys::last_wins);
        if (!value) {
            // The error carries no place yet, so an enclosing record adds its key and name.
            return std::unexpected(json_detail::ReadError{value.error()});
        }
        out = std::move(*value);
        // Steps over the whole value, nested entries included; adding one would land on the first
        // entry inside a filled array or object.
        index = tape.after(index);
        return {};
    }
};

template <JsonReadable T>
struct JsonReader<std::optional<T>> {
    static std::string expected() { return JsonReader<T>::expected(); }
    static json_detail::ReadStatus read(const JsonTape& tape, std::size_t& index,
                                        std::optional<T>& out) {
        if (tape[index].kind == JsonKind::null) {
            out.reset();
            ++index;
            return {};
        }
        // The inner value is created first and read in place, so a failed read leaves the optional
        // holding a default or partly read value.
        return JsonReader<T>::read(tape, index, out.emplace());
    }
};

template <JsonReadable T>
struct JsonReader<std::vector<T>> {
    static std::string expected() { return "a sequence"; }
    static json_detail::ReadStatus read(const JsonTape& tape, std::size_t& index,
                                        std::vector<T>& out) {
        const JsonEntry& entry = tape[index];
        if (entry.kind != JsonKind::array) {
            return json_detail::invalid_type(tape, entry, expected());
        }
        // Elements that a default initialiser put there go first: the array replaces them and is
        // not appended.
        out.clear();
        out.reserve(entry.size);
        const std::uint32_t length = entry.size;
        // Moves from the array's own entry to its first element. With [1, 2] at entry 5 the
        // elements are at 6 and 7 and the index ends at 8; an empty array ends at 6.
        ++index;
        for (std::uint32_t k = 0; k < length; ++k) {
            // A fresh element each time, moved in after a good read: std::vector<bool> has no bool
            // to read into directly.
            T item{};
            if (auto status = JsonReader<T>::read(tape, index, item); !status) {
                return status;
            }
            out.push_back(std::move(item));
        }
        return {};
    }
};

template <JsonReadable T, std::size_t N>
struct JsonReader<std::array<T, N>> {
    static std::string expected() { return "an array of length " + std::to_string(N); }
    static json_detail::ReadStatus read(const JsonTape& tape, std::size_t& index,
                                        std::array<T, N>& out) {
        const JsonEntry& entry = tape[index];
        if (entry.kind != JsonKind::array) {
            return json_detail::invalid_type(tape, entry, expected());
        }
        // Checked before any element is read, so `out` is still untouched: 3 values for N = 4 give
        // "invalid length 3, expected an array of length 4".
        if (entry.size != N) {
            return json_detail::invalid_length(entry.size, expected());
        }
        ++index;
        for (T& item : out) {
            if (auto status = JsonReader<T>::read(tape, index, item); !status) {
                return status;
            }
        }
        return {};
    }
};

template <JsonReadable A, JsonReadable B>
struct JsonReader<std::pair<A, B>> {
    static std::string expected() { return "a tuple of size 2"; }
    static json_detail::ReadStatus read(const JsonTape& tape, std::size_t& index,
                                        std::pair<A, B>& out) {
        const JsonEntry& entry = tape[index];
        if (entry.kind != JsonKind::array) {
            return json_detail::invalid_type(tape, entry, expected());
        }
        // A pair is written as an array of exactly two, so [1] and [1, 2, 3] are both refused.
        if (entry.size != 2) {
            return json_detail::invalid_length(entry.size, expected());
        }
        ++index;
        if (auto status = JsonReader<A>::read(tape, index, out.first); !status) {
            return status;
        }
        // The second read's status is the result; when it fails, out.first already has its new
        // value.
        return JsonReader<B>::read(tape, index, out.second);
    }
};

}  // namespace corvantis::support
