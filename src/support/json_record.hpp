#pragma once

// Strict JSON records. A record type is described once, as a specialisation of JsonRecord:
//
//   template <>
//   struct support::JsonRecord<Rect> {
//       static constexpr std::string_view name = "struct Rect";
//       static constexpr auto fields = std::tuple{
//           json_field("x", &Rect::x), json_field("y", &Rect::y), ...};
//       // optional: static constexpr auto unknown_keys = JsonUnknownKeys::refuse;
//   };
//
// and then read with read_record<Rect>(value) or parse_record<Rect>(text, limit), and written
// with write_record (json_record_write.hpp). The rules:
// - A record is an object, or an array of its field values in field order.
// - Object form: keys match exactly; a key given twice refuses the record; keys the record does
//   not name are skipped (or refused with JsonUnknownKeys::refuse); an absent field is refused
//   unless it is marked json_default or its member is a std::optional; either way it keeps the
//   value the record's default constructor gives (the defaults live in the member initialisers;
//   an optional is normally none).
// - Array form: more elements than fields refuses the record; missing trailing elements are
//   refused unless their fields are marked json_default.
// - null is refused everywhere except for std::optional members, where it means none (unless
//   the field is marked json_refuse_null).
// - Integers must be JSON integers in the member type's range (420.0 is not an integer); a
//   double takes any JSON number; a nlohmann::json member takes any value, null included.
// - A refused inner value refuses every record that holds it.
// Members may be bool, std::string, integers, double, nlohmann::json, records, and
// std::optional, std::vector, std::array and std::pair of these. Records must be default
// constructible.
// Messages (diagnostics, not user sentences) look like:
//   struct Rect: missing field `x`          struct Rect: duplicate field `x`
//   struct Hotkeys: unknown field `k`, expected one of `toggle`, `edit`, `augments`
//   invalid type: null, expected u32 for `championId` in struct GameContext
//   invalid value: integer `-1`, expected u32 for `id` in struct Queue
//   invalid length 3, expected struct Rect with 4 elements
// The innermost record names itself and the key; the records around it add nothing.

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
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/json_reader.hpp"
#include "support/json_tape.hpp"
#include "support/result.hpp"

namespace corvantis::support {

template <class T>
struct JsonRecord;

enum class JsonUnknownKeys { skip, refuse };

// Field marks, given after the member pointer.
struct JsonDefaultMark {};
struct JsonRefuseNullMark {};
inline constexpr JsonDefaultMark json_default{};
inline constexpr JsonRefuseNullMark json_refuse_null{};

template <class Record, class Member>
struct JsonField {
    using member_type = Member;
    std::string_view key;
    Member Record::*member;
    bool defaulted = false;
    bool null_is_none = true;
};

template <class Record, class Member, class... Marks>
constexpr JsonField<Record, Member> json_field(std::string_view key, Member Record::*member,
                                               Marks...) {
    constexpr bool refuse_null = (std::is_same_v<Marks, JsonRefuseNullMark> || ...);
    static_assert(!refuse_null || is_json_optional<Member>,
                  "only a std::optional member can take null");
    return {key, member, (std::is_same_v<Marks, JsonDefaultMark> || ...), !refuse_null};
}

template <class T>
concept JsonRecordType = requires {
    { JsonRecord<T>::name } -> std::convertible_to<std::string_view>;
    JsonRecord<T>::fields;
};

template <JsonRecordType T>
struct JsonReader<T> {
    using Info = JsonRecord<T>;
    using Fields = std::remove_cvref_t<decltype(Info::fields)>;
    static constexpr std::size_t count = std::tuple_size_v<Fields>;
    static_assert(count > 0, "a record has at least one field");

    static constexpr std::array<std::string_view, count> keys =
        std::apply([](const auto&... f) { return std::array<std::string_view, count>{f.key...}; },
                   Info::fields);
    // A field that may be missing from the object form, and one that may be missing from the
    // end of the array form.
    static constexpr std::array<bool, count> may_be_absent = std::apply(
        [](const auto&... f) {
            return std::array<bool, count>{
                (f.defaulted ||
                 is_json_optional<typename std::remove_cvref_t<decltype(f)>::member_type>)...};
        },
        Info::fields);
    static constexpr std::array<bool, count> may_be_left_out = std::apply(
        [](const auto&... f) { return std::array<bool, count>{f.defaulted...}; }, Info::fields);
    static constexpr bool refuse_unknown = [] {
        if constexpr (requires { Info::unknown_keys; }) {
            return Info::unknown_keys == JsonUnknownKeys::refuse;
        } else {
            return false;
        }
    }();

    static std::string expected() { return std::string(Info::name); }

    static json_detail::ReadStatus read(const JsonTape& tape, std::size_t& index, T& out) {
        const JsonEntry& entry = tape[index];
        // Absent fields take the record type's own defaults, not what an enclosing record's
        // initialiser put there.
        out = T{};
        if (entry.kind == JsonKind::object) {
            return read_object(tape, index, out);
        }
        if (entry.kind == JsonKind::array) {
            return read_array(tape, index, out);
        }
        return json_detail::invalid_type(tape, entry, Info::name);
    }

private:
    static json_detail::ReadStatus read_object(const JsonTape& tape, std::size_t& index, T& out) {
        std::array<bool, count> seen{};
        const std::uint32_t members = tape[index].size;
        ++index;
        std::size_t guess = 0;  // members usually come in field order
        for (std::uint32_t m = 0; m < members; ++m) {
            const std::string_view key = tape.text(tape[index]);
            ++index;
            const std::size_t field = find(key, guess);
            if (field == count) {
                if constexpr (refuse_unknown) {
                    return json_detail::unknown_field(Info::name, key, keys.data(), count);
                }
                index = tape.after(index);
                continue;
            }
            if (seen[field]) {
                return json_detail::record_error(Info::name,
                                                 "duplicate field `" + std::string(key) + "`");
            }
            seen[field] = true;
            guess = field + 1;
            if (auto status = read_field(field, tape, index, out); !status) {
                return status;
            }
        }
        for (std::size_t field = 0; field < count; ++field) {
            if (!seen[field] && !may_be_absent[field]) {
                return json_detail::record_error(
                    Info::name, "missing field `" + std::string(keys[field]) + "`");
            }
        }
        return {};
    }

    static json_detail::ReadStatus read_array(const JsonTape& tape, std::size_t& index, T& out) {
        const std::uint32_t length = tape[index].size;
        const auto wrong_length = [&] {
            return json_detail::invalid_length(length,
                                               json_detail::with_elements(Info::name, count));
        };
        if (length > count) {
            return wrong_length();
        }
        for (std::size_t field = length; field < count; ++field) {
            if (!may_be_left_out[field]) {
                return wrong_length();
            }
        }
        ++index;
        for (std::size_t field = 0; field < length; ++field) {
            if (auto status = read_field(field, tape, index, out); !status) {
                return status;
            }
        }
        return {};
    }

    static std::size_t find(std::string_view key, std::size_t guess) {
        if (guess < count && keys[guess] == key) {
            return guess;
        }
        for (std::size_t field = 0; field < count; ++field) {
            if (keys[field] == key) {
                return field;
            }
        }
        return count;
    }

    template <std::size_t I = 0>
    static json_detail::ReadStatus read_field(std::size_t field, const JsonTape& tape,
                                              std::size_t& index, T& out) {
        if constexpr (I + 1 < count) {
            if (field != I) {
                return read_field<I + 1>(field, tape, index, out);
            }
        }
        const auto& description = std::get<I>(Info::fields);
        using Member = typename std::remove_cvref_t<decltype(description)>::member_type;
        json_detail::ReadStatus status;
        if constexpr (is_json_optional<Member>) {
            if (!description.null_is_none && tape[index].kind == JsonKind::null) {
                status =
                    json_detail::invalid_type(tape, tape[index], JsonReader<Member>::expected());
            } else {
                status = JsonReader<Member>::read(tape, index, out.*description.member);
            }
        } else {
            status = JsonReader<Member>::read(tape, index, out.*description.member);
        }
        if (!status && !status.error().placed) {
            json_detail::place(status.error(), description.key, Info::name);
        }
        return status;
    }
};

// Reads a value of any readable type (records, lists, texts, numbers) from the tape entry at
// `index`.
template <JsonReadable T>
Result<T> read_tape(const JsonTape& tape, std::size_t index = 0) {
    T value{};
    if (auto status = JsonReader<T>::read(tape, index, value); !status) {
        return fail(std::move(status.error().message));
    }
    return value;
}

// From an already parsed value: a key repeated in its text was kept once, with its last value.
template <JsonReadable T>
Result<T> read_record(const nlohmann::json& value) {
    return read_tape<T>(json_tape_of(value));
}

// From text, straight into the record: a key repeated where the record reads it refuses it.
template <JsonReadable T>
Result<T> parse_record(std::string_view text, std::size_t byte_limit) {
    auto tape = parse_json_tape(text, byte_limit);
    if (!tape) {
        return fail(std::move(tape.error()));
    }
    return read_tape<T>(*tape);
}

}  // namespace corvantis::support
