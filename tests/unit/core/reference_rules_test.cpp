// The fetch's plain decisions: tags, heads, the core checks and the memory of recent results.

#include <gtest/gtest.h>

#include <string>

#include "core/reference_headers.hpp"
#include "core/reference_pack.hpp"
#include "core/reference_recent.hpp"

namespace corvantis::core {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Both functions are held to one table, so a tag that may be kept may also be sent back. The
// length limit is exclusive: 127 bytes pass and 128 do not. A tab and an empty tag pass, while
// other control characters, DEL and bytes above 0x7F give no value, which keeps a line feed from
// reaching a header.
TEST(ReferenceRules, TagsSentAndKeptAreVisibleTextShorterThan128Bytes) {
    const struct {
        const char* name;
        std::string tag;
        bool usable;
    } cases[] = {
        {"short quoted tag", "\"33a64df5\"", true},
        {"weak tag", "W/\"0815\"", true},
        {"127 bytes", std::string(127, 'a'), true},
        {"128 bytes", std::string(128, 'a'), false},
        {"tab inside", "\"a\tb\"", true},
        {"empty", "", true},
        {"byte above 0x7F", "\"caf\xC3\xA9\"", false},
        {"control character", "\"a\x01\"", false},
        {"line feed", "\"a\nSet-Cookie: x\"", false},
        {"DEL", "\"a\x7F\"", false},
    };
    for (const auto& c : cases) {
        const auto sent = conditional_tag(Cached{json::object(), c.tag});
        const auto kept = kept_entity_tag(c.tag);
        EXPECT_EQ(sent.has_value(), c.usable) << c.name;
        EXPECT_EQ(kept.has_value(), c.usable) << c.name;
        // The values are read only for usable rows, because dereferencing an empty optional is
        // undefined. They must come back byte for byte, quotes and weak prefix included.
        if (c.usable) {
            EXPECT_EQ(*sent, c.tag) << c.name;
            EXPECT_EQ(*kept, c.tag) << c.name;
        }
    }
    // Having no tag differs from having an empty one: the table accepts "", but a missing entry,
    // an entry without a tag and a missing tag all give no value.
    EXPECT_FALSE(conditional_tag(std::nullopt));
    EXPECT_FALSE(conditional_tag(Cached{json::object(), std::nullopt}));
    EXPECT_FALSE(kept_entity_tag(std::nullopt));
}

// The status range is 200 to 299 inclusive, and the size limit of 2'097'152 bytes (2 * 1024 *
// 1024) is inclusive too. A head that declares no length passes. The media type is compared with
// its case and from its first character, so a leading space refuses it, while parameters may
// follow.
TEST(ReferenceRules, HeadIsAcceptedOnlyFor2xxJsonWithinTheLimit) {
    const struct {
        const char* name;
        int status;
        std::optional<std::string_view> content_type;
        std::optional<std::uint64_t> length;
        bool accepted;
    } cases[] = {
        {"200 json", 200, "application/json", 10, true},
        {"with a charset", 200, "application/json; charset=utf-8", std::nullopt, true},
        {"299", 299, "application/json", 0, true},
        {"exactly the limit declared", 200, "application/json", 2'097'152, true},
        {"one byte over declared", 200, "application/json", 2'097'153, false},
        {"upper case", 200, "Application/JSON", 10, false},
        {"another media type", 200, "text/json", 10, false},
        {"leading space", 200, " application/json", 10, false},
        {"empty", 200, "", 10, false},
        {"absent", 200, std::nullopt, 10, false},
        {"not visible text", 200, "application/json; \x01", 10, false},
        {"199", 199, "application/json", 10, false},
        {"300", 300, "application/json", 10, false},
        {"301", 301, "application/json", 10, false},
        {"404", 404, "application/json", 10, false},
        {"500", 500, "application/json", 10, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(head_is_acceptable(c.status, c.content_type, c.length), c.accepted) << c.name;
    }
}

// The type of a member counts as well as its value. The JSON library reads 1.0 as a floating-point
// number that compares equal to the integer 1, so a comparison of values alone would let the
// "schema 1.0" row through.
TEST(ReferenceRules, CoreChecksOfAPack) {
    const struct {
        const char* name;
        const char* document;
        bool compatible;
    } cases[] = {
        {"the least a pack holds", R"({"schemaVersion":1,"championId":222})", true},
        {"other members pass", R"({"schemaVersion":1,"championId":222,"builds":[]})", true},
        {"schema 2", R"({"schemaVersion":2,"championId":222})", false},
        {"schema 1.0", R"({"schemaVersion":1.0,"championId":222})", false},
        {"schema as text", R"({"schemaVersion":"1","championId":222})", false},
        {"no schema", R"({"championId":222})", false},
        {"champion as text", R"({"schemaVersion":1,"championId":"222"})", false},
        {"another champion", R"({"schemaVersion":1,"championId":223})", false},
        {"negative champion", R"({"schemaVersion":1,"championId":-222})", false},
        {"no champion", R"({"schemaVersion":1})", false},
        {"empty object", "{}", false},
        {"empty array", "[]", false},
        {"array of the members", "[1,222]", false},
        {"null", "null", false},
        {"text", R"("pack")", false},
    };
    for (const auto& c : cases) {
        // json::parse throws on malformed text, so each row has to be valid JSON even where the
        // pack is refused. 222 is the champion asked for, which is why 223 and -222 fail.
        EXPECT_EQ(pack_is_compatible(json::parse(c.document), 222), c.compatible) << c.name;
    }
}

TEST(ReferenceRules, EntriesAreFreshForThirtySeconds) {
    // Starting 1000 s above the default instant leaves room for the row that looks 5 s before t0.
    const auto t0 = support::MonotonicInstant{} + 1000s;
    RecentMap recent;
    EXPECT_FALSE(fresh_answer(recent, 222, t0));

    remember(recent, 222, t0,
             std::make_shared<const Cached>(Cached{json{{"championId", 222}}, "\"t\""}));
    const struct {
        const char* name;
        support::MonotonicInstant now;
        bool fresh;
    } cases[] = {
        {"at once", t0, true},
        {"10 s later", t0 + 10s, true},
        {"just under 30 s", t0 + 30s - 1ns, true},
        {"30 s", t0 + 30s, false},
        {"a minute", t0 + 60s, false},
        {"stamped after now", t0 - 5s, true},
    };
    // Freshness ends exactly at 30 s: one nanosecond less is still fresh. An entry stamped 5 s
    // after the asked time has an age of -5 s, which counts as fresh.
    for (const auto& c : cases) {
        const auto answer = fresh_answer(recent, 222, c.now);
        ASSERT_EQ(answer.has_value(), c.fresh) << c.name;
        if (c.fresh) {
            ASSERT_TRUE(*answer) << c.name;
            EXPECT_EQ((*answer)->data, (json{{"championId", 222}})) << c.name;
            EXPECT_EQ((*answer)->etag, "\"t\"") << c.name;
        }
    }
    EXPECT_FALSE(fresh_answer(recent, 51, t0));

    // A begun attempt remembers nothing, which answers null while it is fresh.
    begin_attempt(recent, 51, t0);
    // The answer has two layers: the outer optional says whether a fresh entry exists, and the
    // pointer inside may still be null. Callers must test both before reading data.
    auto nothing = fresh_answer(recent, 51, t0 + 29s);
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(*nothing);
}

// The count is taken before the attempt adds its own entry. With 500 entries nothing is dropped
// and the new one makes 501; with 501 the map is emptied first and only the new one is left.
TEST(ReferenceRules, MapIsEmptiedWhenAnAttemptFindsMoreThan500Entries) {
    const auto now = support::MonotonicInstant{} + 1000s;
    const struct {
        const char* name;
        std::uint32_t entries;
        std::size_t after;
    } cases[] = {
        {"500 entries are kept", 500, 501},
        {"501 entries are emptied", 501, 1},
    };
    for (const auto& c : cases) {
        RecentMap recent;
        // The ids run from 1001 upwards and so cannot collide with 222; a collision would replace
        // an entry and spoil the expected size. All entries carry the same instant as the attempt,
        // so only their number can cause the emptying.
        for (std::uint32_t id = 1; id <= c.entries; ++id) {
            remember(recent, 1000 + id, now, nullptr);
        }
        begin_attempt(recent, 222, now);
        EXPECT_EQ(recent.size(), c.after) << c.name;
        EXPECT_TRUE(recent.contains(222)) << c.name;
    }
}

}  // namespace
}  // namespace corvantis::core
