/*
 * Checks how a JSON value is read into a Patch, a partial set of preferences, and how a hotkeys
 * value is read alone. A reader answers either the record or an error text, and the tests look in
 * that text for the struct or field at fault. Unlike a field in the stored file, a null here means
 * that the field is not given.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/preferences_json.hpp"

namespace corvantis::core {
namespace {

using nlohmann::json;

TEST(PatchReader, ObjectAndArrayForms) {
    Patch only_scale;
    only_scale.scale = 1.1;
    Patch only_toggle;
    // The input gives only toggle; the other two texts are the defaults that the reader fills in.
    only_toggle.hotkeys = Hotkeys{"Ctrl+Alt+T", "Ctrl+Shift+E", "Ctrl+Shift+A"};
    // The array form goes by place: the first of the fifteen elements is the opacity and the last
    // the position. Fourteen elements are refused, although the stored file accepts a shorter
    // array.
    Patch from_array;
    from_array.opacity = 0.8;
    from_array.position = "TOP";

    const struct {
        const char* name;
        json value;
        std::optional<Patch> patch;  // none: refused
        std::string error_mentions;
    } cases[] = {
        {"null opacity is not given", json::parse(R"({"opacity":null,"scale":1.1})"), only_scale,
         ""},
        {"null hotkeys is not given", json::parse(R"({"hotkeys":null,"scale":1.1})"), only_scale,
         ""},
        {"hotkeys with only toggle take the default others",
         json::parse(R"({"hotkeys":{"toggle":"Ctrl+Alt+T"}})"), only_toggle, ""},
        {"fifteen elements",
         json::parse(
             R"([0.8,null,null,null,null,null,null,null,null,null,null,null,null,null,"TOP"])"),
         from_array, ""},
        {"fourteen elements",
         json::parse(R"([0.8,null,null,null,null,null,null,null,null,null,null,null,null,null])"),
         std::nullopt, "struct Patch with 15 elements"},
        {"sixteen elements",
         json::parse(
             R"([0.8,null,null,null,null,null,null,null,null,null,null,null,null,null,"TOP",1])"),
         std::nullopt, "struct Patch"},
        {"unknown key", json::parse(R"({"colour":"red"})"), std::nullopt, "struct Patch"},
        {"text for a flag", json::parse(R"({"showStats":"yes"})"), std::nullopt, "showStats"},
        {"real championId", json::parse(R"({"championId":222.0})"), std::nullopt, "championId"},
        {"queueId beyond 32 bits", json::parse(R"({"queueId":4294967296})"), std::nullopt,
         "queueId"},
        {"hotkeys with an unknown key", json::parse(R"({"hotkeys":{"open":"Ctrl+O"}})"),
         std::nullopt, "struct Hotkeys"},
        {"a string", json("opacity"), std::nullopt, "struct Patch"},
    };
    for (const auto& c : cases) {
        auto patch = read_patch(c.value);
        if (c.patch) {
            ASSERT_TRUE(patch) << c.name << ": " << patch.error();
            EXPECT_EQ(*patch, *c.patch) << c.name;
        } else {
            ASSERT_FALSE(patch) << c.name;
            EXPECT_NE(patch.error().find(c.error_mentions), std::string::npos)
                << c.name << ": " << patch.error();
        }
    }
}

// Null is a success that holds no hotkeys, so the result is checked first and the optional inside
// it second.
TEST(HotkeysValueReader, NullIsNoneAndOtherScalarsAreRefused) {
    auto none = read_hotkeys_value(json());
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, std::nullopt);
    EXPECT_FALSE(read_hotkeys_value(json(3)));
    auto four = read_hotkeys_value(json::parse(R"(["Ctrl+1","Ctrl+2","Ctrl+3","Ctrl+4"])"));
    ASSERT_FALSE(four);
    EXPECT_NE(four.error().find("struct Hotkeys"), std::string::npos) << four.error();
}

}  // namespace
}  // namespace corvantis::core
