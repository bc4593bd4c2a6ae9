/*
 * Moves the preference records between memory and JSON. Reading follows the JsonRecord field
 * lists, which tie each key to the member it fills. Writing is spelled out member by member, so a
 * new setting needs an entry in both the field list and the writer. The preferences file is parsed
 * into StoredFile first and then converted to Stored.
 */
#include "core/preferences_json.hpp"

#include <cstdint>
#include <utility>

#include "support/json_record.hpp"

namespace corvantis::core {
namespace {

// The file's record as it is read: the position is a bare [x, y] pair.
struct StoredFile {
    Preferences preferences;
    std::optional<std::pair<std::int32_t, std::int32_t>> position;
};

}  // namespace
}  // namespace corvantis::core

namespace corvantis::support {

// Other top-level keys are skipped: the file may grow members this version does not know.
template <>
struct JsonRecord<core::StoredFile> {
    using S = core::StoredFile;
    // Error texts name the expected record, so they speak of Stored and not of the local
    // StoredFile.
    static constexpr std::string_view name = "struct Stored";
    static constexpr auto fields = std::tuple{
        json_field("preferences", &S::preferences, json_default),
        json_field("position", &S::position, json_default),
    };
};

}  // namespace corvantis::support

namespace corvantis::core {

// On failure only the reader's message is passed on, and the partly filled record is dropped.
Result<Preferences> read_preferences(const support::JsonTape& tape, std::size_t& index) {
    Preferences preferences;
    if (auto status = support::JsonReader<Preferences>::read(tape, index, preferences); !status) {
        return fail(std::move(status.error().message));
    }
    return preferences;
}

Result<Hotkeys> read_hotkeys(const support::JsonTape& tape, std::size_t& index) {
    Hotkeys hotkeys;
    if (auto status = support::JsonReader<Hotkeys>::read(tape, index, hotkeys); !status) {
        return fail(std::move(status.error().message));
    }
    return hotkeys;
}

Result<std::optional<Hotkeys>> read_hotkeys_value(const nlohmann::json& value) {
    return support::read_record<std::optional<Hotkeys>>(value);
}

Result<Patch> read_patch(const nlohmann::json& value) {
    return support::read_record<Patch>(value);
}

// Ranges are not checked here; accepted_content passes the result to validate_preferences. The
// size cap belongs to the code that reads the file.
Result<Stored> read_stored(std::string_view bytes) {
    // The file is read whole, whatever its size.
    auto file = support::parse_record<StoredFile>(bytes, bytes.size());
    if (!file) {
        return std::unexpected(file.error());
    }
    Stored stored{std::move(file->preferences), std::nullopt};
    // The pair is taken in x, y order: [-8, 30] becomes x -8, y 30. Without a pair the position
    // stays unset.
    if (file->position) {
        stored.position = SavedPosition{file->position->first, file->position->second};
    }
    return stored;
}

}  // namespace corvantis::core

namespace corvantis::core {

// The keys must match those in JsonRecord<Hotkeys>, which refuses unknown ones: a key renamed only
// here would make the saved file fail at the next load.
void write_hotkeys(support::JsonWriter& out, const Hotkeys& hotkeys) {
    out.key("hotkeys").begin_object();
    out.member("toggle", hotkeys.toggle);
    out.member("edit", hotkeys.edit);
    out.member("augments", hotkeys.augments);
    out.end_object();
}

void write_preferences(support::JsonWriter& out, const Preferences& p) {
    out.key("preferences").begin_object();
    out.member("opacity", p.opacity);
    out.member("scale", p.scale);
    out.member("showStats", p.showStats);
    out.member("showBuild", p.showBuild);
    out.member("showLogo", p.showLogo);
    out.member("autoShow", p.autoShow);
    out.member("autoRunes", p.autoRunes);
    out.member("autoSpells", p.autoSpells);
    out.member("followChampion", p.followChampion);
    write_hotkeys(out, p.hotkeys);
    out.member("minimizeToTray", p.minimizeToTray);
    out.member("closeBehavior", p.closeBehavior);
    out.member("championId", p.championId);
    out.member("queueId", p.queueId);
    out.member("position", p.position);
    out.end_object();
}

Result<std::string> write_stored(const Stored& stored) {
    std::string text;
    text.reserve(128);
    support::JsonWriter out(text);
    out.begin_object();
    write_preferences(out, stored.preferences);
    // The key is written in either case, so an unknown position appears as null instead of a
    // missing member.
    out.key("position");
    if (stored.position) {
        out.begin_array().value(stored.position->x).value(stored.position->y).end_array();
    } else {
        out.null();
    }
    out.end_object();
    // The writer is asked once, after the last member; a failed text is dropped, not returned.
    if (!out.ok()) {
        return fail("a text is not valid UTF-8");
    }
    return text;
}

}  // namespace corvantis::core
