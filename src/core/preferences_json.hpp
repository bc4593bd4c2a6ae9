#pragma once

// JSON form of the preference records. The readers accept any value of the right JSON type;
// the ranges are validate_preferences' business. Error texts name the record they expected.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "core/preferences.hpp"
#include "support/json_record.hpp"
#include "support/json_tape.hpp"
#include "support/json_writer.hpp"
#include "support/result.hpp"

namespace corvantis::core {

// Read the value at `index` of the tape and move `index` past it.
Result<Preferences> read_preferences(const support::JsonTape& tape, std::size_t& index);
Result<Hotkeys> read_hotkeys(const support::JsonTape& tape, std::size_t& index);

// From an already parsed value: none for null.
Result<std::optional<Hotkeys>> read_hotkeys_value(const nlohmann::json& value);
Result<Patch> read_patch(const nlohmann::json& value);

// The bytes of the preferences file: one value and nothing but white space after it.
Result<Stored> read_stored(std::string_view bytes);

// Append the member "preferences" / "hotkeys" to the object being written.
void write_preferences(support::JsonWriter& out, const Preferences& preferences);
void write_hotkeys(support::JsonWriter& out, const Hotkeys& hotkeys);

// The whole file: {"preferences":{...},"position":[x,y] or null}. Fails when a text is not
// valid UTF-8.
Result<std::string> write_stored(const Stored& stored);

}  // namespace corvantis::core

namespace corvantis::support {

template <>
struct JsonRecord<core::Hotkeys> {
    using H = core::Hotkeys;
    static constexpr std::string_view name = "struct Hotkeys";
    static constexpr auto unknown_keys = JsonUnknownKeys::refuse;
    static constexpr auto fields = std::tuple{
        json_field("toggle", &H::toggle, json_default),
        json_field("edit", &H::edit, json_default),
        json_field("augments", &H::augments, json_default),
    };
};

template <>
struct JsonRecord<core::Preferences> {
    using P = core::Preferences;
    static constexpr std::string_view name = "struct Preferences";
    static constexpr auto unknown_keys = JsonUnknownKeys::refuse;
    static constexpr auto fields = std::tuple{
        json_field("opacity", &P::opacity, json_default),
        json_field("scale", &P::scale, json_default),
        json_field("showStats", &P::showStats, json_default),
        json_field("showBuild", &P::showBuild, json_default),
        json_field("showLogo", &P::showLogo, json_default),
        json_field("autoShow", &P::autoShow, json_default),
        json_field("autoRunes", &P::autoRunes, json_default),
        json_field("autoSpells", &P::autoSpells, json_default),
        json_field("followChampion", &P::followChampion, json_default),
        json_field("hotkeys", &P::hotkeys, json_default),
        json_field("minimizeToTray", &P::minimizeToTray, json_default),
        json_field("closeBehavior", &P::closeBehavior, json_default),
        json_field("championId", &P::championId, json_default),
        json_field("queueId", &P::queueId, json_default),
        json_field("position", &P::position, json_default),
    };
};

// Every field optional and null meaning "not given"; the array form needs all fifteen.
template <>
struct JsonRecord<core::Patch> {
    using P = core::Patch;
    static constexpr std::string_view name = "struct Patch";
    static constexpr auto unknown_keys = JsonUnknownKeys::refuse;
    static constexpr auto fields = std::tuple{
        json_field("opacity", &P::opacity),
        json_field("scale", &P::scale),
        json_field("showStats", &P::showStats),
        json_field("showBuild", &P::showBuild),
        json_field("showLogo", &P::showLogo),
        json_field("autoShow", &P::autoShow),
        json_field("autoRunes", &P::autoRunes),
        json_field("autoSpells", &P::autoSpells),
        json_field("followChampion", &P::followChampion),
        json_field("hotkeys", &P::hotkeys),
        json_field("minimizeToTray", &P::minimizeToTray),
        json_field("closeBehavior", &P::closeBehavior),
        json_field("championId", &P::championId),
        json_field("queueId", &P::queueId),
        json_field("position", &P::position),
    };
};

}  // namespace corvantis::support
