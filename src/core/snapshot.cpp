/*
 * Streams a CompanionState through a JsonWriter as a single JSON object. write_state_snapshot
 * fixes the member order and hands the nested live, client and augment parts to helpers, which
 * append to the same writer and return nothing, so errors are looked at once, at the end.
 * state_snapshot_text wraps this for callers that want a string. Nothing here takes a lock: the
 * caller must keep the state from changing while it is written.
 */
#include "core/snapshot.hpp"

#include "core/preferences_json.hpp"

namespace corvantis::core {

namespace {

void write_live(const league::LiveStats& live, support::JsonWriter& out) {
    out.begin_object();
    out.member("riotId", live.riotId);
    out.member("championName", live.championName);
    out.member("championKey", live.championKey);
    out.member("position", live.position);
    out.member("mapNumber", live.mapNumber);
    out.member("level", live.level);
    out.member("kills", live.kills);
    out.member("deaths", live.deaths);
    out.member("assists", live.assists);
    out.member("cs", live.cs);
    out.member("gold", live.gold);
    out.member("vision", live.vision);
    out.member("gameTime", live.gameTime);
    out.member("gameMode", live.gameMode);
    out.member("health", live.health);
    out.member("maxHealth", live.maxHealth);
    out.end_object();
}

void write_client(const league::ClientStatus& client, support::JsonWriter& out) {
    out.begin_object();
    out.member("connected", client.connected);
    out.member("phase", client.phase);
    out.member("queueId", client.queueId);
    out.member("gameMode", client.gameMode);
    out.member("mapId", client.mapId);
    // The key goes out before the branch, so the member is present either way: an object with a
    // selection, null without one.
    out.key("selection");
    if (const auto& selection = client.selection) {
        out.begin_object();
        out.member("championId", selection->championId);
        out.member("position", selection->position);
        out.member("locked", selection->locked);
        out.member("selected", selection->selected);
        out.member("sessionId", selection->sessionId);
        out.end_object();
    } else {
        out.null();
    }
    out.end_object();
}

}  // namespace

// Writes its key as well as the array, unlike write_live and write_client, which write just the
// value after a key from the caller. An object must therefore be open already. No ids gives an
// empty array, not null.
void write_augment_choices(const std::vector<std::string>& ids, support::JsonWriter& out) {
    out.key("augmentChoices").begin_array();
    for (const auto& id : ids) {
        out.value(id);
    }
    out.end_array();
}

Status write_state_snapshot(const CompanionState& state, support::JsonWriter& out) {
    out.begin_object();
    out.member("revision", state.revision);
    write_preferences(out, state.preferences);
    out.member("connection", state.connection);
    out.key("live");
    if (state.live) {
        write_live(*state.live, out);
    } else {
        out.null();
    }
    out.key("client");
    write_client(state.client, out);
    write_augment_choices(state.augmentChoices, out);
    out.member("preview", state.preview);
    out.member("referencePinned", state.referencePinned);
    out.member("visible", state.visible);
    out.member("editing", state.editing);
    out.member("shortcutError", state.shortcutError);
    out.member("settingsError", state.settingsError);
    out.end_object();
    // This one test covers the helpers' output too. What was already written is not taken back, so
    // a caller with its own writer must drop the text on failure.
    if (!out.ok()) {
        return fail("Invalid companion state");
    }
    return {};
}

Result<std::string> state_snapshot_text(const CompanionState& state) {
    std::string text;
    text.reserve(128);
    support::JsonWriter out(text);
    if (auto status = write_state_snapshot(state, out); !status) {
        return std::unexpected(status.error());
    }
    return text;
}

}  // namespace corvantis::core
