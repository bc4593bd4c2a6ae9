#pragma once

// Writes values of the types the record reader knows, records as objects with every field in
// field order (an absent optional as null), so a writer and its reader share one description.

#include <array>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/json_record.hpp"
#include "support/json_writer.hpp"

namespace corvantis::support {

template <class T>
void write_record(JsonWriter& writer, const T& value);

namespace json_detail {

template <class T>
inline constexpr bool is_sequence = false;
template <class T>
inline constexpr bool is_sequence<std::vector<T>> = true;
template <class T, std::size_t N>
inline constexpr bool is_sequence<std::array<T, N>> = true;

template <class T>
inline constexpr bool is_pair = false;
template <class A, class B>
inline constexpr bool is_pair<std::pair<A, B>> = true;

}  // namespace json_detail

template <class T>
void write_record(JsonWriter& writer, const T& value) {
    if constexpr (JsonRecordType<T>) {
        writer.begin_object();
        std::apply(
            [&](const auto&... field) {
                ((writer.key(field.key), write_record(writer, value.*field.member)), ...);
            },
            JsonRecord<T>::fields);
        writer.end_object();
    } else if constexpr (is_json_optional<T>) {
        if (value) {
            write_record(writer, *value);
        } else {
            writer.null();
        }
    } else if constexpr (json_detail::is_sequence<T>) {
        writer.begin_array();
        for (const auto& item : value) {
            write_record(writer, item);
        }
        writer.end_array();
    } else if constexpr (json_detail::is_pair<T>) {
        writer.begin_array();
        write_record(writer, value.first);
        write_record(writer, value.second);
        writer.end_array();
    } else {
        writer.value(value);
    }
}

// key(name) followed by the value, for use inside a hand-written object.
template <class T>
void write_record_member(JsonWriter& writer, std::string_view name, const T& value) {
    writer.key(name);
    write_record(writer, value);
}

}  // namespace corvantis::support
