/*
 * Pins down the exact JSON text that the append functions and JsonWriter produce, then reads much
 * of it back through parse_json to show that the value survives. Expected text is compared
 * character by character, so number notation, escapes, commas and key order are all part of the
 * contract. The later tests describe two structs through JsonRecord specializations, which
 * write_record walks to produce text and parse_record<Saved> uses to rebuild the struct. Those
 * specializations stand between the two unnamed namespace blocks, after the structs they describe
 * and before the tests that use them.
 */
#include "support/json_writer.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "support/json_parse.hpp"
#include "support/json_record.hpp"
#include "support/json_record_write.hpp"

namespace {

using corvantis::support::append_json_real;
using corvantis::support::append_json_string;
using corvantis::support::JsonWriter;

// append_json_real adds to the end of its buffer, so each call starts from an empty string to get
// the text of one value alone.
std::string real_text(double value) {
    std::string out;
    append_json_real(out, value);
    return out;
}

// Doubles between 2^53 and 2^54 lie 2 apart, so 9999999999999998 is the last one before 1e16,
// where the text changes to exponent form. At the small end 1e-5 is still written plainly. JSON
// has no literal for infinity or NaN, hence null. Comparing text also tells -0.0 from 0.0, which a
// numeric comparison treats as equal.
TEST(JsonWriter, WritesRealsInTheirShortestForm) {
    const struct {
        const char* name;
        double value;
        const char* text;
    } cases[] = {
        {"integral value keeps a fraction", 2500.0, "2500.0"},
        {"zero", 0.0, "0.0"},
        {"negative zero", -0.0, "-0.0"},
        {"one", 1.0, "1.0"},
        {"tenth", 0.1, "0.1"},
        {"default opacity", 0.94, "0.94"},
        {"negative", -2.5, "-2.5"},
        {"fraction of a large value", 123456.789, "123456.789"},
        {"largest plain integral value", 9999999999999998.0, "9999999999999998.0"},
        {"smallest plain value", 1e-5, "0.00001"},
        {"large value in exponent form", 1e300, "1e+300"},
        {"1e16 in exponent form", 1e16, "1e+16"},
        {"small value in exponent form", 1.5e-7, "1.5e-07"},
        {"largest double", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {"smallest subnormal", std::numeric_limits<double>::denorm_min(), "5e-324"},
        {"infinity", std::numeric_limits<double>::infinity(), "null"},
        {"negative infinity", -std::numeric_limits<double>::infinity(), "null"},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(real_text(c.value), c.text) << c.name;
    }
}

TEST(JsonWriter, EveryFiniteRealReadsBackAsTheSameRealBits) {
    // The fixed seed gives the same sequence on each run, so a failing value can be reproduced.
    std::mt19937_64 random(20260101);
    std::vector<double> values = {1e300, 2500.0, 0.1, 1.0 / 3.0, 4503599627370497.0, 5e-324};
    while (values.size() < 20'000) {
        // Random bits, unlike random numbers from a range, reach all magnitudes, subnormals and
        // both signs. Patterns whose exponent bits are all ones are infinity or NaN, about 1 in
        // 2048, and are dropped because they have no JSON number.
        const double value = std::bit_cast<double>(random());
        if (std::isfinite(value)) {
            values.push_back(value);
        }
    }
    for (double v = 1e-7; v < 1e18; v *= 10) {  // around both switches of notation
        // nextafter adds the closest double on each side. Around 1.0 these would be
        // 0.9999999999999999 and 1.0000000000000002, which need many digits where the power of ten
        // needs one.
        values.insert(values.end(), {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)});
    }
    for (const double value : values) {
        const std::string text = real_text(value);
        // The parser tells integers from reals by their spelling: 2500 would come back as an
        // integer, while 2500.0 and 1e+16 stay real. One of the two characters must therefore be
        // present.
        ASSERT_NE(text.find_first_of(".e"), std::string::npos) << text << " would read as integer";
        const auto parsed = corvantis::support::parse_json(text, 64);
        ASSERT_TRUE(parsed.has_value()) << text << ": " << parsed.error();
        ASSERT_TRUE(parsed->is_number_float()) << text;
        // Bits are compared because == would accept 0.0 in place of -0.0.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(parsed->get<double>()),
                  std::bit_cast<std::uint64_t>(value))
            << text;
    }
}

TEST(JsonWriter, WritesIntegersAsExactDigits) {
    std::string out;
    JsonWriter writer(out);
    // The first two values are the outer limits of the 64-bit types. The last is 2^53 + 1, which a
    // double cannot hold: a detour through double would print 9007199254740992.
    writer.begin_array()
        .value(std::numeric_limits<std::uint64_t>::max())
        .value(std::numeric_limits<std::int64_t>::min())
        .value(std::uint32_t{4294967295})
        .value(0)
        .value(std::uint64_t{9007199254740993})
        .end_array();
    EXPECT_EQ(out, "[18446744073709551615,-9223372036854775808,4294967295,0,9007199254740993]");
}

TEST(JsonWriter, EscapesOnlyWhatJsonRequires) {
    const struct {
        const char* name;
        // A string_view carries its own length. The control character case begins with a NUL byte
        // and passes the length 3, since a plain C string would end before its first character.
        std::string_view text;
        std::string_view written;
    } cases[] = {
        {"plain", "Ctrl+Shift+O", R"("Ctrl+Shift+O")"},
        {"quotation mark and reverse solidus", "a\"b\\c", R"("a\"b\\c")"},
        {"solidus stays", "a/b", R"("a/b")"},
        {"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {"other control characters", std::string_view("\x00\x01\x1f", 3),
         R"("\u0000\u0001\u001f")"},
        {"delete is not a control character here", "\x7f", "\"\x7f\""},
        {"non-ASCII as UTF-8", "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80",
         "\"\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\""},
        {"empty", "", R"("")"},
    };
    for (const auto& c : cases) {
        std::string out;
        // True means that the input was valid UTF-8 and no byte had to be replaced; the next test
        // covers the false result.
        EXPECT_TRUE(append_json_string(out, c.text)) << c.name;
        EXPECT_EQ(out, c.written) << c.name;
        // Reading back checks the escapes independently of the expected text: the parser must undo
        // each one and return the original bytes.
        const auto back = corvantis::support::parse_json(out, out.size());
        ASSERT_TRUE(back.has_value()) << c.name << ": " << back.error();
        EXPECT_EQ(back->get<std::string>(), c.text) << c.name;
    }
}

// Each offending byte becomes one U+FFFD, written as EF BF BD. The truncated E6 97 therefore gives
// two replacements and the four bytes beyond U+10FFFF give four, not one for the whole sequence.
// The stray byte literal is split in two because a hex escape swallows all hex digits that follow,
// and b is one.
TEST(JsonWriter, ReplacesBytesThatAreNotUtf8AndSaysSo) {
    const struct {
        const char* name;
        std::string_view text;
        std::string_view written;
    } cases[] = {
        {"stray byte",
         "a\xFF"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\""},
        {"lone continuation byte", "\x80", "\"\xEF\xBF\xBD\""},
        {"truncated sequence at the end", "\xE6\x97", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"overlong form", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"encoded surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80",
         "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) {
        std::string out;
        // False reports the loss, but the string is still written in full and remains valid JSON,
        // as the two checks below show.
        EXPECT_FALSE(append_json_string(out, c.text)) << c.name;
        EXPECT_EQ(out, c.written) << c.name;
        EXPECT_TRUE(corvantis::support::parse_json(out, out.size()).has_value()) << c.name;
    }
    std::string out;
    JsonWriter writer(out);
    // The bad byte is met in member, yet ok() is asked after end_object: the writer has to
    // remember the failure through later successful calls.
    writer.begin_object().member("k", std::string_view("\xFF")).end_object();
    EXPECT_FALSE(writer.ok());
}

TEST(JsonWriter, PlacesCommasAndAppendsToTheBuffer) {
    // Text already in the buffer must stay in front and must not cause a comma before the first
    // brace.
    std::string out = "prefix:";
    JsonWriter writer(out);
    // The empty object and empty array sit between other elements, so a comma is due after a
    // container that wrote nothing inside. The parsed object for "d" comes out with "a" before "z"
    // because nlohmann::json keeps its object keys sorted.
    writer.begin_object()
        .member("a", 1u)
        .key("b")
        .begin_array()
        .value(true)
        .null()
        .begin_object()
        .end_object()
        .begin_array()
        .end_array()
        .value(2.0)
        .end_array()
        .member("c", "x")
        .member("d", nlohmann::json::parse(R"({"z":[1,2.5,"s"],"a":null})"))
        .end_object();
    EXPECT_TRUE(writer.ok());
    EXPECT_EQ(out,
              R"(prefix:{"a":1,"b":[true,null,{},[],2.0],"c":"x","d":{"a":null,"z":[1,2.5,"s"]}})");
}

TEST(JsonWriter, WritesAParsedValueInTheSameForms) {
    // The keys are given unsorted and come out sorted. The value for "big" exceeds the signed
    // 64-bit range, and "gold" must keep its fraction so that it is still a real when read again.
    const auto value = corvantis::support::parse_json(
        R"({"gold":2500.0,"big":18446744073709551615,"neg":-3,"t":"\u0001","l":[[],{}]})", 1024);
    ASSERT_TRUE(value.has_value()) << value.error();
    std::string out;
    EXPECT_TRUE(corvantis::support::append_json_value(out, *value));
    EXPECT_EQ(out,
              R"({"big":18446744073709551615,"gold":2500.0,"l":[[],{}],"neg":-3,"t":"\u0001"})");
}

struct Hotkeys {
    std::string toggle = "Ctrl+Shift+O";
    std::string edit = "Ctrl+Shift+E";
    friend bool operator==(const Hotkeys&, const Hotkeys&) = default;
};

// Mixes the kinds of field a record can hold here: a real, a nested record, an integer, an
// optional array, a list and free-form JSON. The defaulted comparison covers each member, so a
// field lost on the way through text makes the round trip fail.
struct Saved {
    double opacity = 0.94;
    Hotkeys hotkeys;
    std::uint64_t sessionId = 0;
    std::optional<std::array<std::int32_t, 2>> position;
    std::vector<std::string> choices;
    nlohmann::json data;
    friend bool operator==(const Saved&, const Saved&) = default;
};

}  // namespace

// A specialization must be declared in a namespace that encloses its template, so the unnamed
// namespace is closed first. It also has to precede any use that would instantiate the template
// for this type.
template <>
struct corvantis::support::JsonRecord<Hotkeys> {
    static constexpr std::string_view name = "struct Hotkeys";
    static constexpr auto fields = std::tuple{json_field("toggle", &Hotkeys::toggle, json_default),
                                              json_field("edit", &Hotkeys::edit, json_default)};
};

template <>
struct corvantis::support::JsonRecord<Saved> {
    static constexpr std::string_view name = "struct Saved";
    // The tuple order is the order of the keys in the written text, unlike the sorted keys of a
    // nlohmann::json value. Moving an entry changes the output that the test below expects.
    static constexpr auto fields =
        std::tuple{json_field("opacity", &Saved::opacity, json_default),
                   json_field("hotkeys", &Saved::hotkeys, json_default),
                   json_field("sessionId", &Saved::sessionId, json_default),
                   json_field("position", &Saved::position, json_default),
                   json_field("choices", &Saved::choices, json_default),
                   json_field("data", &Saved::data, json_default)};
};

namespace {

// The default case shows that nothing is left out: an empty optional and an empty JSON value are
// both written as null, and an empty list as []. In the second case 1.0 keeps its fraction and the
// session id is the largest 64-bit value.
TEST(JsonRecordWriter, WritesEveryFieldInFieldOrderAndReadsBack) {
    const struct {
        const char* name;
        Saved record;
        std::string_view text;
    } cases[] = {
        {"defaults", Saved{},
         R"({"opacity":0.94,"hotkeys":{"toggle":"Ctrl+Shift+O","edit":"Ctrl+Shift+E"},)"
         R"("sessionId":0,"position":null,"choices":[],"data":null})"},
        {"every member set",
         Saved{1.0,
               {"Alt+K", "a\"b"},
               18446744073709551615u,
               std::array{-5, 1080},
               {"mayhem-1", "mayhem-22"},
               nlohmann::json{{"k", {1, 2.5}}}},
         R"({"opacity":1.0,"hotkeys":{"toggle":"Alt+K","edit":"a\"b"},)"
         R"("sessionId":18446744073709551615,"position":[-5,1080],)"
         R"("choices":["mayhem-1","mayhem-22"],"data":{"k":[1,2.5]}})"},
    };
    for (const auto& c : cases) {
        std::string out;
        JsonWriter writer(out);
        corvantis::support::write_record(writer, c.record);
        EXPECT_EQ(out, c.text) << c.name;
        const auto back = corvantis::support::parse_record<Saved>(out, out.size());
        ASSERT_TRUE(back.has_value()) << c.name << ": " << back.error();
        // Comparing whole records also proves that null was read back as an empty position.
        EXPECT_TRUE(*back == c.record) << c.name;
    }
}

TEST(JsonRecordWriter, WritesARecordAsAMemberAfterOthers) {
    std::string out;
    JsonWriter writer(out);
    writer.begin_object().member("revision", std::uint64_t{3});
    // The record goes into an object that is already open, with a member before and after it. The
    // writer must place a comma in front of "hotkeys" and still be in the right state for "live".
    corvantis::support::write_record_member(writer, "hotkeys", Hotkeys{});
    writer.member("live", nullptr).end_object();
    EXPECT_EQ(
        out,
        R"({"revision":3,"hotkeys":{"toggle":"Ctrl+Shift+O","edit":"Ctrl+Shift+E"},"live":null})");
}

}  // namespace
