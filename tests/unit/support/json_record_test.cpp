/*
 * Checks how JSON becomes C++ structs, both straight from text with parse_record and from an
 * already parsed nlohmann value with read_record. The structs describe themselves through
 * JsonRecord specialisations, whose field tuples set the key names, the defaults and the element
 * order of the array form. Tables pair a text with either the expected struct or a part of the
 * refusal message, and the two main tables run through both routes. The routes differ on repeated
 * keys: text still shows them, while a parsed value holds one entry per key. Further tests cover
 * the byte limit, the nesting limit and the exactness of values.
 */
#include "support/json_record.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "support/json_parse.hpp"
#include "support/json_writer.hpp"

namespace {

// The defaults are neither zero nor empty, so a result shows whether an absent field took the
// member initialiser or was merely zeroed. For example, [9] must give {9, "none"}.
struct Inner {
    std::uint32_t id = 7;
    std::string mode = "none";
    friend bool operator==(const Inner&, const Inner&) = default;
};

struct Sample {
    std::uint32_t count = 0;
    std::string label;
    bool flag = false;
    Inner inner;
    friend bool operator==(const Sample&, const Sample&) = default;
    // The "read as" messages stream a whole Sample, so this operator is needed for them to
    // compile. GoogleTest also uses it to print both sides of a failed EXPECT_EQ.
    friend std::ostream& operator<<(std::ostream& out, const Sample& s) {
        return out << "{count " << s.count << ", label \"" << s.label << "\", flag " << s.flag
                   << ", inner {" << s.inner.id << ", \"" << s.inner.mode << "\"}}";
    }
};

// Member types beyond the scalars, and a record that refuses keys it does not name.
struct Shapes {
    std::vector<std::int32_t> list;
    std::optional<std::string> note;
    // The array has a fixed length, so a JSON array of one or three elements is refused rather
    // than padded or cut.
    std::optional<std::array<std::int32_t, 2>> position;
    // The two widths differ on purpose of the type: the first element can take
    // 18446744073709551615, while the second stops at 32 bits.
    std::optional<std::pair<std::uint64_t, std::uint32_t>> last;
    // Takes a JSON value of any kind. A default-constructed nlohmann value is null, so
    // {"data":null} gives a record equal to a default Shapes.
    nlohmann::json data;
    std::optional<std::int64_t> strict;
    // The default 0.5 differs from zero and is exact in binary, so comparing it with == is
    // reliable.
    double real = 0.5;
    friend bool operator==(const Shapes&, const Shapes&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Shapes& s) {
        out << "{list [";
        for (auto v : s.list) {
            out << v << ' ';
        }
        out << "], note " << s.note.value_or("<none>") << ", position ";
        if (s.position) {
            out << (*s.position)[0] << ',' << (*s.position)[1];
        } else {
            out << "<none>";
        }
        out << ", last ";
        if (s.last) {
            out << s.last->first << ',' << s.last->second;
        } else {
            out << "<none>";
        }
        out << ", data " << s.data.dump() << ", strict ";
        if (s.strict) {
            out << *s.strict;
        } else {
            out << "<none>";
        }
        return out << ", real " << s.real << '}';
    }
};

}  // namespace

// A specialisation must stand in a namespace that encloses the primary template, so the unnamed
// namespace is closed before it and reopened later. It must also come before the first use of
// parse_record or read_record that needs it.
template <>
struct corvantis::support::JsonRecord<Inner> {
    static constexpr std::string_view name = "struct Inner";
    // The tuple order is the order of the array form: [3,"x"] gives id 3 and mode "x". Reordering
    // the fields would change what such arrays mean without affecting the object form.
    static constexpr auto fields = std::tuple{json_field("id", &Inner::id, json_default),
                                              json_field("mode", &Inner::mode, json_default)};
};

template <>
struct corvantis::support::JsonRecord<Sample> {
    // This text appears word for word in the expected messages, such as "expected struct Sample
    // with 4 elements", so a change here must be made in the case tables too.
    static constexpr std::string_view name = "struct Sample";
    // The two required fields come first, which lets the array form stop after them: [5,"a"] is
    // complete, while [5] lacks label. The length message still names all 4 fields, not the
    // minimum of 2.
    static constexpr auto fields =
        std::tuple{json_field("count", &Sample::count), json_field("label", &Sample::label),
                   json_field("flag", &Sample::flag, json_default),
                   json_field("inner", &Sample::inner, json_default)};
};

template <>
struct corvantis::support::JsonRecord<Shapes> {
    static constexpr std::string_view name = "struct Shapes";
    // With this setting a stray key such as `zzz` is an error that lists the known fields. Sample
    // declares no such member, and its unknown keys are skipped.
    static constexpr auto unknown_keys = JsonUnknownKeys::refuse;
    // Every field has a default, so {} is a valid record. Only strict carries json_refuse_null:
    // for the other optionals null means none, but for strict none can come only from leaving the
    // field out.
    static constexpr auto fields =
        std::tuple{json_field("list", &Shapes::list, json_default),
                   json_field("note", &Shapes::note, json_default),
                   json_field("position", &Shapes::position, json_default),
                   json_field("last", &Shapes::last, json_default),
                   json_field("data", &Shapes::data, json_default),
                   json_field("strict", &Shapes::strict, json_default, json_refuse_null),
                   json_field("real", &Shapes::real, json_default)};
};

namespace {

using corvantis::support::parse_json;
using corvantis::support::parse_record;
using corvantis::support::read_record;

// This is 256 * 1024 bytes, ample for the table texts. The nesting test passes its own sizes,
// since 200,000 nested arrays already take 400,000 bytes.
constexpr std::size_t limit = 262'144;

struct RecordCase {
    const char* name;
    std::string_view text;
    std::optional<Sample> expected;  // none: refused
    std::string_view error = {};     // a part of the refusal's message
};

// Leaving out the last argument gives an Inner with its own defaults, {7, "none"}, which is what a
// Sample without an inner key must hold. The braces fill the members in declaration order, so
// reordering Sample's members affects this function.
Sample sample(std::uint32_t count, std::string label, bool flag = false, Inner inner = {}) {
    return {count, std::move(label), flag, std::move(inner)};
}

// Boundary values come in pairs: 4294967295 is the largest 32-bit unsigned and is read, while
// 4294967296 is refused. An integer field judges the spelling as well as the value, so 5.0 and 5e0
// are refused although both equal 5. Repeating a named key is refused even with equal values, but
// repeats among skipped keys, or inside a skipped value, do no harm. The white space case is not a
// raw literal because its \t, \r and \n must reach the parser as real characters.
const RecordCase record_cases[] = {
    {"object form", R"({"count":5,"label":"a","flag":true,"inner":{"id":3,"mode":"x"}})",
     sample(5, "a", true, {3, "x"})},
    {"members in any order", R"({"inner":{"mode":"x"},"label":"a","count":5})",
     sample(5, "a", false, {7, "x"})},
    {"white space around and inside", " \t\r\n{ \"count\" : 1 , \"label\" : \"\" }\n ",
     sample(1, "")},
    {"absent defaulted fields keep their defaults", R"({"count":1,"label":"b"})", sample(1, "b")},
    {"array form", R"([5,"a",true,[3,"x"]])", sample(5, "a", true, {3, "x"})},
    {"array form leaving out trailing defaulted fields", R"([5,"a"])", sample(5, "a")},
    {"array form missing a required field", R"([5])", std::nullopt,
     "invalid length 1, expected struct Sample with 4 elements"},
    {"empty array", "[]", std::nullopt, "invalid length 0, expected struct Sample with 4 elements"},
    {"array form with one element too many", R"([5,"a",true,{},1])", std::nullopt,
     "invalid length 5, expected struct Sample with 4 elements"},
    {"repeated key", R"({"count":5,"label":"a","count":6})", std::nullopt,
     "struct Sample: duplicate field `count`"},
    {"repeated key with equal values", R"({"count":5,"count":5,"label":"a"})", std::nullopt,
     "duplicate field `count`"},
    {"null for a required field", R"({"count":null,"label":"a"})", std::nullopt,
     "invalid type: null, expected u32 for `count` in struct Sample"},
    {"null for a defaulted field", R"({"count":1,"label":"a","flag":null})", std::nullopt,
     "invalid type: null, expected a boolean for `flag` in struct Sample"},
    {"null for a nested record", R"({"count":1,"label":"a","inner":null})", std::nullopt,
     "invalid type: null, expected struct Inner for `inner` in struct Sample"},
    {"text for an integer", R"({"count":"5","label":"a"})", std::nullopt,
     R"(invalid type: string "5", expected u32)"},
    {"integer for a boolean", R"({"count":1,"label":"a","flag":1})", std::nullopt,
     "invalid type: integer `1`, expected a boolean"},
    {"integer for a text", R"({"count":1,"label":2})", std::nullopt,
     "invalid type: integer `2`, expected a string"},
    {"negative unsigned", R"({"count":-1,"label":"a"})", std::nullopt,
     "invalid value: integer `-1`, expected u32"},
    {"integral real for an unsigned", R"({"count":5.0,"label":"a"})", std::nullopt,
     "invalid type: floating point `5.0`, expected u32"},
    {"exponent for an unsigned", R"({"count":5e0,"label":"a"})", std::nullopt, "expected u32"},
    {"unsigned beyond 32 bits", R"({"count":4294967296,"label":"a"})", std::nullopt,
     "invalid value: integer `4294967296`, expected u32"},
    {"unsigned beyond 64 bits", R"({"count":18446744073709551616,"label":"a"})", std::nullopt,
     "expected u32"},
    {"largest 32-bit unsigned", R"({"count":4294967295,"label":"a"})", sample(4294967295u, "a")},
    {"unknown key skipped whatever its value",
     R"({"count":1,"extra":{"deep":[1,{"x":null}],"more":"y"},"label":"a"})", sample(1, "a")},
    {"unknown key repeated is still skipped", R"({"x":1,"count":1,"x":[2],"label":"a"})",
     sample(1, "a")},
    {"repeated key inside a skipped value", R"({"count":1,"label":"a","x":{"k":1,"k":2}})",
     sample(1, "a")},
    {"keys match letter case exactly", R"({"Count":1,"count":2,"label":"a"})", sample(2, "a")},
    {"missing required field", R"({"label":"a"})", std::nullopt,
     "struct Sample: missing field `count`"},
    {"refused nested record refuses the outer one", R"({"count":1,"label":"a","inner":{"id":-1}})",
     std::nullopt, "invalid value: integer `-1`, expected u32 for `id` in struct Inner"},
    {"repeated key in a nested record", R"({"count":1,"label":"a","inner":{"id":1,"id":1}})",
     std::nullopt, "struct Inner: duplicate field `id`"},
    {"nested record in array form", R"({"count":1,"label":"a","inner":[9]})",
     sample(1, "a", false, {9, "none"})},
    {"integer where a record belongs", "5", std::nullopt,
     "invalid type: integer `5`, expected struct Sample"},
    {"text where a record belongs", R"("count")", std::nullopt,
     R"(invalid type: string "count", expected struct Sample)"},
    {"null where a record belongs", "null", std::nullopt,
     "invalid type: null, expected struct Sample"},
};

TEST(JsonRecordReader, FollowsTheRecordRules) {
    for (const auto& c : record_cases) {
        const auto result = parse_record<Sample>(c.text, limit);
        if (c.expected) {
            // ASSERT leaves the whole test at the first failing case, which also protects the
            // dereference below. The streamed error() is evaluated only on failure, when there is
            // an error to read.
            ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
            EXPECT_EQ(*result, *c.expected) << c.name;
        } else {
            ASSERT_FALSE(result.has_value()) << c.name << ": read as " << *result;
            // Searching for a part of the message lets a case pin only what matters to it: some
            // give the record and field names, others just "expected u32".
            EXPECT_NE(result.error().find(c.error), std::string::npos)
                << c.name << ": message was: " << result.error();
        }
    }
}

TEST(JsonRecordReader, ReadsAnAlreadyParsedValueLikeItsText) {
    // Documents without repeated keys must read the same either way.
    for (const auto& c : record_cases) {
        // The strict parser serves as a filter here: a text with a key repeated at any depth is
        // left out, even where the repeat lies in a value that Sample skips.
        if (!corvantis::support::parse_json_strict(c.text, limit)) {
            continue;  // repeated keys: the next test
        }
        const auto value = parse_json(c.text, limit);
        ASSERT_TRUE(value.has_value()) << c.name << ": " << value.error();
        const auto from_text = parse_record<Sample>(c.text, limit);
        const auto from_value = read_record<Sample>(*value);
        // Only acceptance is compared, not the wording of the two messages. The values are then
        // compared if both routes succeeded, so neither dereference can hit an error.
        EXPECT_EQ(from_value.has_value(), from_text.has_value()) << c.name;
        if (from_value && from_text) {
            EXPECT_EQ(*from_value, *from_text) << c.name;
        }
    }
}

TEST(JsonRecordReader, AnAlreadyParsedValueSeesARepeatedKeyOnceWithItsLastValue) {
    // Both count and inner.id are repeated. Reading the text refuses it, but parsing first keeps
    // the later values, 6 and 2, and the record reader then has no trace of 5 or 1. The inner mode
    // is absent and stays "none".
    const std::string_view text = R"({"count":5,"label":"a","count":6,"inner":{"id":1,"id":2}})";
    ASSERT_FALSE(parse_record<Sample>(text, limit).has_value());
    const auto value = parse_json(text, limit);
    ASSERT_TRUE(value.has_value()) << value.error();
    const auto record = read_record<Sample>(*value);
    ASSERT_TRUE(record.has_value()) << record.error();
    EXPECT_EQ(*record, sample(6, "a", false, {2, "none"}));
}

struct DocumentCase {
    const char* name;
    std::string_view text;
    // Each case carries its own limit because one of them is refused for its size alone: its text
    // has 23 bytes against a limit of 22.
    std::size_t limit;
};

// The bytes C0 AF are a two-byte form of '/', which UTF-8 allows only as one byte. 1e400 lies
// beyond the largest double, about 1.8e308, and must be refused even though it sits under a key
// that Sample would skip. In the non-raw literals a \x escape swallows every hex digit that
// follows, so the next character must not be one.
const DocumentCase refused_documents[] = {
    {"empty text", "", limit},
    {"only white space", " \n\t\r ", limit},
    {"leading byte-order mark", "\xEF\xBB\xBF{\"count\":1,\"label\":\"a\"}", limit},
    {"trailing text", R"({"count":1,"label":"a"} x)", limit},
    {"a second value", R"({"count":1,"label":"a"}{})", limit},
    {"trailing comma", R"({"count":1,"label":"a",})", limit},
    {"unterminated object", R"({"count":1,"label":"a")", limit},
    {"comment", R"({"count":1,/*c*/"label":"a"})", limit},
    {"invalid UTF-8 in a text", "{\"count\":1,\"label\":\"\xFF\"}", limit},
    {"overlong UTF-8 in a text", "{\"count\":1,\"label\":\"\xC0\xAF\"}", limit},
    {"unpaired surrogate escape", R"({"count":1,"label":"\ud800"})", limit},
    {"unescaped control character", "{\"count\":1,\"label\":\"a\x01\"}", limit},
    {"single quotes", "{'count':1,'label':'a'}", limit},
    {"one byte over the limit", R"({"count":1,"label":"a"})", 22},
    {"number too large for a double", R"({"count":1,"label":"a","x":1e400})", limit},
};

// All three entry points must refuse each text, so a fault in the document cannot slip through by
// choosing a more lenient parser.
TEST(JsonDocument, RefusesWhatIsNotExactlyOneJsonValue) {
    for (const auto& c : refused_documents) {
        EXPECT_FALSE(parse_record<Sample>(c.text, c.limit).has_value()) << c.name;
        EXPECT_FALSE(parse_json(c.text, c.limit).has_value()) << c.name;
        EXPECT_FALSE(corvantis::support::parse_json_strict(c.text, c.limit).has_value()) << c.name;
    }
}

TEST(JsonDocument, AcceptsADocumentOfExactlyTheLimit) {
    const std::string_view text = R"({"count":1,"label":"a"})";  // 23 bytes
    // Guards the numbers below: if the text is edited, this fails first instead of leaving the
    // limit tests to check something else. The limit is inclusive, as 23 bytes pass at 23 and the
    // same text is refused at 22 above.
    ASSERT_EQ(text.size(), 23u);
    EXPECT_TRUE(parse_record<Sample>(text, 23).has_value());
    EXPECT_TRUE(parse_json(text, 23).has_value());
}

TEST(JsonDocument, StrictParsingRefusesARepeatedKeyAnywhere) {
    // The repeated "d" lies inside an object within an object within an array, so a check of the
    // outermost keys alone would miss it.
    const std::string_view text = R"({"a":[{"b":1},{"c":{"d":1,"d":2}}]})";
    EXPECT_FALSE(corvantis::support::parse_json_strict(text, limit).has_value());
    const auto lenient = parse_json(text, limit);
    ASSERT_TRUE(lenient.has_value()) << lenient.error();
    // The lenient parser keeps the later of the two values, 2 rather than 1.
    EXPECT_EQ((*lenient)["a"][1]["c"]["d"], 2);
    // The same key in two sibling objects is no repeat, so the strict parser must track keys per
    // object and not per document.
    const auto plain = corvantis::support::parse_json_strict(R"({"a":[{"b":1},{"b":2}]})", limit);
    ASSERT_TRUE(plain.has_value()) << plain.error();
    EXPECT_EQ(*plain, nlohmann::json::parse(R"({"a":[{"b":1},{"b":2}]})"));
}

TEST(JsonDocument, KeepsNumbersAndTextsExactly) {
    const auto value = parse_json(
        R"([18446744073709551615,-9223372036854775808,0.1,-0,"\u00e9\n",{},[],true,null])", limit);
    ASSERT_TRUE(value.has_value()) << value.error();
    EXPECT_EQ((*value)[0].get<std::uint64_t>(), 18446744073709551615u);
    EXPECT_EQ((*value)[1].get<std::int64_t>(), INT64_MIN);
    EXPECT_EQ((*value)[2].get<double>(), 0.1);
    // U+00E9 becomes the two UTF-8 bytes C3 A9, and the escaped \n becomes one real newline.
    EXPECT_EQ((*value)[4].get<std::string>(), "\xC3\xA9\n");
    EXPECT_TRUE((*value)[5].is_object());
    EXPECT_TRUE((*value)[6].is_array());
    EXPECT_TRUE((*value)[8].is_null());
}

// Wraps inner in depth arrays: nested(2, "1") gives [[1]]. With an empty inner the innermost array
// is empty, and the text is 2 * depth bytes long.
std::string nested(std::size_t depth, std::string_view inner = "") {
    std::string text(depth, '[');
    text.append(inner);
    text.append(depth, ']');
    return text;
}

TEST(JsonDocument, RefusesNestingDeeperThan128Levels) {
    const struct {
        const char* name;
        std::string text;
        // Counts the containers open at the deepest point, objects included: 127 arrays around
        // {"k":1} make 128, and around {"k":{}} make 129.
        std::size_t depth;
    } cases[] = {
        {"127 arrays", nested(127), 127},
        {"128 arrays", nested(128), 128},
        {"129 arrays", nested(129), 129},
        {"objects and arrays", nested(127, R"({"k":1})"), 128},
        {"objects and arrays one level deeper", nested(127, R"({"k":{}})"), 129},
        {"far too deep", nested(200'000), 200'000},
    };
    for (const auto& c : cases) {
        // Passing the text's own size as the limit rules out a refusal for length, so only the
        // depth decides.
        EXPECT_EQ(parse_json(c.text, c.text.size()).has_value(), c.depth <= 128) << c.name;
        // The record's own object is one level more.
        const std::string record = R"({"data":)" + c.text + "}";
        // With the extra level only the 127-array case still fits, at exactly 128; the 128-array
        // text that parse_json accepts alone is refused here.
        EXPECT_EQ(parse_record<Shapes>(record, record.size()).has_value(), c.depth + 1 <= 128)
            << c.name;
    }
}

TEST(JsonDocument, ReadsAndWritesDeepValuesBuiltInCodeWithoutRecursion) {
    // Built from the inside out so that nlohmann never copies a deep value.
    nlohmann::json deep = nlohmann::json::array();
    // The start value is one empty array and the loop wraps it 99,999 times, which makes 100,000
    // levels in all.
    for (int level = 1; level < 100'000; ++level) {
        nlohmann::json outer = nlohmann::json::array();
        // Moving hands over the inner array without visiting its levels. A copy would go through
        // all of them recursively and could exhaust the stack.
        outer.push_back(std::move(deep));
        deep = std::move(outer);
    }
    nlohmann::json holder = nlohmann::json::object();
    holder["data"] = std::move(deep);
    // The 128-level limit applies to text. A value built in code far beyond it must still be read,
    // and its deep part carried into the record.
    const auto record = read_record<Shapes>(holder);
    ASSERT_TRUE(record.has_value()) << record.error();
    std::string written;
    EXPECT_TRUE(corvantis::support::append_json_value(written, record->data));
    // Comparing with the text of the same depth shows that no level was lost or added on the way
    // through the reader and the writer.
    EXPECT_EQ(written, nested(100'000));
}

struct ShapesCase {
    const char* name;
    std::string_view text;
    std::optional<Shapes> expected;
    std::string_view error = {};
};

// Builds an expected value by starting from the defaults and applying one change, so a case states
// only the fields it is about. The parameter is any callable that accepts a Shapes&.
Shapes shapes(auto change) {
    Shapes s;
    change(s);
    return s;
}

// Several cases hold more than their names say. The largest 64-bit unsigned has no exact double,
// so the reader and the C++ literal must both round it to 2^64. In the eight-element array the
// sixth element is a null for strict, which would be refused by itself, yet the expected message
// is about the length. A key repeated inside data is accepted with its last value, because data
// takes a whole value rather than named fields.
const ShapesCase shapes_cases[] = {
    {"empty object gives every default", "{}", Shapes{}},
    {"list of integers", R"({"list":[1,-2,3]})", shapes([](Shapes& s) {
         s.list = {1, -2, 3};
     })},
    {"refused list element", R"({"list":[1,"2"]})", std::nullopt,
     R"(invalid type: string "2", expected i32 for `list` in struct Shapes)"},
    {"list given as a single value", R"({"list":1})", std::nullopt,
     "invalid type: integer `1`, expected a sequence"},
    {"optional text", R"({"note":"n"})", shapes([](Shapes& s) { s.note = "n"; })},
    {"null optional is none", R"({"note":null,"position":null,"last":null})", Shapes{}},
    {"optional that refuses null", R"({"strict":null})", std::nullopt,
     "invalid type: null, expected i64 for `strict` in struct Shapes"},
    {"optional that refuses null takes a value", R"({"strict":-4})",
     shapes([](Shapes& s) { s.strict = -4; })},
    {"pair of signed integers", R"({"position":[-10,20]})", shapes([](Shapes& s) {
         s.position = std::array{-10, 20};
     })},
    {"pair with one element", R"({"position":[1]})", std::nullopt,
     "invalid length 1, expected an array of length 2"},
    {"pair with three elements", R"({"position":[1,2,3]})", std::nullopt,
     "invalid length 3, expected an array of length 2"},
    {"pair holding a real", R"({"position":[1,2.5]})", std::nullopt, "expected i32"},
    {"pair beyond the signed 32-bit range", R"({"position":[2147483648,0]})", std::nullopt,
     "invalid value: integer `2147483648`, expected i32"},
    {"smallest signed 32-bit value", R"({"position":[-2147483648,0]})", shapes([](Shapes& s) {
         // The signed range is lopsided: -2147483648 fits in 32 bits, while 2147483648 in the case
         // above is one too large.
         s.position = std::array{INT32_MIN, 0};
     })},
    {"pair of mixed integers", R"({"last":[18446744073709551615,222]})", shapes([](Shapes& s) {
         s.last = std::pair{UINT64_MAX, 222u};
     })},
    {"any value, null included", R"({"data":null})", Shapes{}},
    {"any value keeps the last of a repeated key", R"({"data":{"k":1,"k":{"z":[true]}}})",
     shapes([](Shapes& s) { s.data = nlohmann::json::parse(R"({"k":{"z":[true]}})"); })},
    {"real from an integer", R"({"real":3})", shapes([](Shapes& s) { s.real = 3.0; })},
    {"real from a large unsigned", R"({"real":18446744073709551615})",
     shapes([](Shapes& s) { s.real = 18446744073709551615.0; })},
    {"real from a real", R"({"real":-1.25e2})", shapes([](Shapes& s) { s.real = -125.0; })},
    {"real refuses a text", R"({"real":"1"})", std::nullopt,
     R"(invalid type: string "1", expected f64)"},
    {"unknown key refused by this record", R"({"real":1,"zzz":0})", std::nullopt,
     "struct Shapes: unknown field `zzz`, expected one of `list`, `note`"},
    {"array form up to the fields given", R"([[4],"n"])", shapes([](Shapes& s) {
         // The first element fills list and the second fills note, following the field tuple; the
         // five fields after them keep their defaults.
         s.list = {4};
         s.note = "n";
     })},
    {"array form with too many elements", R"([[],null,null,null,null,null,1,2])", std::nullopt,
     "invalid length 8, expected struct Shapes with 7 elements"},
};

TEST(JsonRecordReader, ReadsEveryMemberKindFromAnAlreadyParsedValueToo) {
    for (const auto& c : shapes_cases) {
        if (!corvantis::support::parse_json_strict(c.text, limit)) {
            continue;  // a repeated key reads differently from a parsed value
        }
        const auto value = parse_json(c.text, limit);
        ASSERT_TRUE(value.has_value()) << c.name << ": " << value.error();
        const auto result = read_record<Shapes>(*value);
        // Stopping here on a mismatch makes the dereference of c.expected below valid whenever
        // result holds a value.
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.name;
        if (result) {
            EXPECT_EQ(*result, *c.expected) << c.name;
        }
    }
}

TEST(JsonRecordReader, ReadsEveryMemberKind) {
    for (const auto& c : shapes_cases) {
        const auto result = parse_record<Shapes>(c.text, limit);
        if (c.expected) {
            ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
            EXPECT_EQ(*result, *c.expected) << c.name;
        } else {
            // The record is streamed only if a text that should be refused was read, which is
            // exactly when result holds one to print.
            ASSERT_FALSE(result.has_value()) << c.name << ": read as " << *result;
            EXPECT_NE(result.error().find(c.error), std::string::npos)
                << c.name << ": message was: " << result.error();
        }
    }
}

// A record whose member initialiser differs from the inner record's own defaults.
struct Holder {
    // The values 99 and "outer" differ from Inner's own 7 and "none", so a result reveals which of
    // the two sets of defaults was applied.
    Inner inner{99, "outer"};
};

}  // namespace

template <>
struct corvantis::support::JsonRecord<Holder> {
    static constexpr std::string_view name = "struct Holder";
    static constexpr auto fields = std::tuple{json_field("inner", &Holder::inner, json_default)};
};

namespace {

TEST(JsonRecordReader, AbsentFieldsOfAGivenInnerRecordTakeThatRecordsDefaults) {
    const auto given = parse_record<Holder>(R"({"inner":{"mode":"x"}})", limit);
    ASSERT_TRUE(given.has_value()) << given.error();
    // The id is 7 and not 99: once the inner key is present, its missing fields come from Inner
    // itself, not from what Holder had put there.
    EXPECT_EQ(given->inner, (Inner{7, "x"}));
    const auto absent = parse_record<Holder>("{}", limit);
    ASSERT_TRUE(absent.has_value()) << absent.error();
    // With no inner key at all, Holder's own initialiser stays in force.
    EXPECT_EQ(absent->inner, (Inner{99, "outer"}));
}

// A record whose optional fields have no default: absent or null in the object form, but
// present in the array form.
struct Change {
    std::optional<double> opacity;
    std::optional<std::string> position;
    friend bool operator==(const Change&, const Change&) = default;
};

}  // namespace

template <>
struct corvantis::support::JsonRecord<Change> {
    static constexpr std::string_view name = "struct Change";
    // Without json_default these fields count towards the required length of the array form, so
    // both elements must be written, with null standing for none. The object form may still omit
    // them.
    static constexpr auto fields = std::tuple{json_field("opacity", &Change::opacity),
                                              json_field("position", &Change::position)};
};

namespace {

TEST(JsonRecordReader, OptionalFieldsWithoutDefaultMustAllBeInTheArrayForm) {
    const struct {
        const char* name;
        std::string_view text;
        bool accepted;
        // Compared only when accepted is true; the refused cases leave it empty.
        Change expected;
    } cases[] = {
        {"empty object", "{}", true, {}},
        {"null members", R"({"opacity":null,"position":null})", true, {}},
        {"one member", R"({"position":"TOP"})", true, {std::nullopt, "TOP"}},
        {"full array", R"([0.8,null])", true, {0.8, std::nullopt}},
        {"short array", R"([0.8])", false, {}},
        {"empty array", "[]", false, {}},
    };
    for (const auto& c : cases) {
        const auto result = parse_record<Change>(c.text, limit);
        ASSERT_EQ(result.has_value(), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(*result, c.expected) << c.name;
        } else {
            // A short array and an empty one must both name the full length of 2, since neither
            // field may be left off the end.
            EXPECT_NE(result.error().find("struct Change with 2 elements"), std::string::npos)
                << c.name << ": " << result.error();
        }
    }
}

TEST(JsonRecordReader, ReadsListsOfRecordsAndPlainValues) {
    // One list mixes both forms: [1,"a"] is read by position and the second element by key, so the
    // form is chosen per record and not per list.
    const auto list =
        parse_record<std::vector<Sample>>(R"([[1,"a"],{"count":2,"label":"b"}])", limit);
    ASSERT_TRUE(list.has_value()) << list.error();
    EXPECT_EQ(*list, (std::vector<Sample>{sample(1, "a"), sample(2, "b")}));

    // The first element is good, but one bad element refuses the whole list; no shortened list
    // comes back.
    const auto refused = parse_record<std::vector<Sample>>(R"([[1,"a"],{"count":2}])", limit);
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("missing field `label`"), std::string::npos) << refused.error();

    // The outermost type need not be a record. White space around the single text is allowed, and
    // null is refused rather than read as an empty string.
    const auto text = parse_record<std::string>(R"( "ChampSelect" )", limit);
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(*text, "ChampSelect");
    EXPECT_FALSE(parse_record<std::string>("null", limit).has_value());
}

}  // namespace
