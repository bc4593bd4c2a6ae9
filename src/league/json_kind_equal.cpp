/*
 * Compares two JSON values without letting numbers of different kinds match, so 1 and 1.0 are
 * unequal here. Arrays and objects are walked recursively, and each pair of numbers inside them
 * comes back to the same number rule; the remaining types use the library's own equality.
 */
#include "league/json_kind_equal.hpp"

#include <cstdint>

namespace corvantis::league {

namespace {

enum class NumberKind { non_negative, negative, real };

// A value built in code may hold a non-negative number as a signed integer; its kind is still
// that of a non-negative integer.
NumberKind kind_of(const nlohmann::json& number) {
    if (number.is_number_float()) {
        return NumberKind::real;
    }
    // The sign is tested only on values stored as signed, because an unsigned number above the
    // int64 range would not survive the conversion.
    if (number.is_number_integer() && !number.is_number_unsigned() &&
        number.get<std::int64_t>() < 0) {
        return NumberKind::negative;
    }
    return NumberKind::non_negative;
}

bool numbers_equal(const nlohmann::json& a, const nlohmann::json& b) {
    const auto kind = kind_of(a);
    // Once the kinds agree, both sides can be read as the same C++ type without loss of range or
    // sign.
    if (kind != kind_of(b)) {
        return false;
    }
    switch (kind) {
        case NumberKind::non_negative:
            return a.get<std::uint64_t>() == b.get<std::uint64_t>();
        case NumberKind::negative:
            return a.get<std::int64_t>() == b.get<std::int64_t>();
        case NumberKind::real:
            return a.get<double>() == b.get<double>();
    }
    return false;
}

}  // namespace

bool json_kind_equal(const nlohmann::json& a, const nlohmann::json& b) {
    // Numbers come before the type check because the library gives a signed 5 and an unsigned 5
    // different types, though they are equal here.
    if (a.is_number() && b.is_number()) {
        return numbers_equal(a, b);
    }
    if (a.type() != b.type()) {
        return false;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) {
            return false;
        }
        // Elements are compared by position, so [1,2] and [2,1] differ.
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!json_kind_equal(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) {
            return false;
        }
        // Keys are looked up by name, so their order does not matter. As keys are unique and the
        // sizes agree, finding every key of a in b shows that b has no others.
        for (auto entry = a.begin(); entry != a.end(); ++entry) {
            const auto other = b.find(entry.key());
            if (other == b.end() || !json_kind_equal(entry.value(), *other)) {
                return false;
            }
        }
        return true;
    }
    // null, booleans, texts (byte for byte), binary.
    return a == b;
}

}  // namespace corvantis::league
