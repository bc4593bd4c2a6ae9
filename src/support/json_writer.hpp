#pragma once

// Compact JSON written straight into a caller's buffer. Numbers and texts take one fixed form:
// - integers in plain decimal digits (64-bit values exact);
// - reals in the shortest form that reads back as the same double; an integral real keeps
//   ".0" (2500.0); magnitudes from 1e-5 up to below 1e16 in plain decimal notation, others in
//   std::to_chars's exponent form ("1e+300", "1.5e-07"), which every JSON reader accepts;
//   infinities and NaN as null;
// - strings with the escapes \" \\ \b \f \n \r \t and \u00XX for the other control characters;
//   every other character as UTF-8.

#include <concepts>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace corvantis::support {

void append_json_real(std::string& out, double value);
void append_json_integer(std::string& out, std::int64_t value);
void append_json_unsigned(std::string& out, std::uint64_t value);
// Answers false when `text` is not valid UTF-8; each bad byte is then written as U+FFFD, so the
// output stays valid JSON.
bool append_json_string(std::string& out, std::string_view text);
// Any value, objects with their members in the value's own order.
bool append_json_value(std::string& out, const nlohmann::json& value);

// Writes one JSON value, placing the commas. Every call appends at once; ok() turns false for
// good when a text was not valid UTF-8.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    JsonWriter& key(std::string_view name);

    JsonWriter& null();
    JsonWriter& value(std::nullptr_t) { return null(); }
    JsonWriter& value(bool flag);
    JsonWriter& value(double number);
    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
    // Only a nlohmann::json itself: other types must not slip in through its conversions.
    template <std::same_as<nlohmann::json> J>
    JsonWriter& value(const J& any) {
        separate();
        ok_ = append_json_value(out_, any) && ok_;
        return *this;
    }
    template <std::integral I>
    requires(!std::same_as<I, bool>) JsonWriter& value(I number) {
        separate();
        if constexpr (std::is_signed_v<I>) {
            append_json_integer(out_, number);
        } else {
            append_json_unsigned(out_, number);
        }
        return *this;
    }

    // key(name) followed by value(v).
    template <class V>
    JsonWriter& member(std::string_view name, const V& v) {
        key(name);
        return value(v);
    }

    bool ok() const { return ok_; }
    std::string& buffer() { return out_; }

private:
    void separate() {
        if (need_comma_) {
            out_.push_back(',');
        }
        need_comma_ = true;
    }

    std::string& out_;
    bool need_comma_ = false;
    bool ok_ = true;
};

}  // namespace corvantis::support
