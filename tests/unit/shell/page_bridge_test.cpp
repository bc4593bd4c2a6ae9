/*
 * Checks the JSON text that reply_envelope builds around an answer for the page, for values,
 * sentences and refusals.
 */
#include "shell/page_bridge.hpp"

#include <gtest/gtest.h>

namespace corvantis::shell {
namespace {

// Values must go in as the text they are. Parsing and writing them again could sort "a" before
// "revision" or change 1.0, and 18446744073709551615 does not fit a double exactly. The text must
// still be valid JSON: a cut-off value turns into a refusal, since pasting it in would break the
// whole envelope.
TEST(ReplyEnvelope, CarriesEachAnswerInTheFormTheBridgeReads) {
    const struct {
        const char* name;
        Reply::Kind kind;
        std::string text;
        std::string envelope;
    } cases[] = {
        // The snapshot's member order and number forms must reach the page untouched.
        {"value keeps member order and number forms", Reply::Kind::value,
         R"({"revision":18446744073709551615,"preferences":{"opacity":0.94,"scale":1.0},"a":2500.0})",
         R"({"kind":"value","value":{"revision":18446744073709551615,"preferences":{"opacity":0.94,"scale":1.0},"a":2500.0}})"},
        {"null value", Reply::Kind::value, "null", R"({"kind":"value","value":null})"},
        {"malformed value is refused", Reply::Kind::value, R"({"revision":)",
         R"({"kind":"refusal","text":"The command answered with malformed data"})"},
        {"sentence with quote and control character", Reply::Kind::sentence, "Say \"hi\"\n",
         R"({"kind":"sentence","text":"Say \"hi\"\n"})"},
        {"refusal", Reply::Kind::refusal, "Command x not found",
         R"({"kind":"refusal","text":"Command x not found"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reply_envelope(c.kind, c.text), c.envelope) << c.name;
    }
}

}  // namespace
}  // namespace corvantis::shell
