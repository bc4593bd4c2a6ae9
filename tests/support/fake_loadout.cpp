/*
 * Keeps rune pages and a champion-select selection in memory and answers HTTP routes from them, so
 * what a client writes can be read back by the test and by later requests. Serving either one
 * fills the state first and then registers handlers through the router given at construction; each
 * page id also gets its own PUT and DELETE routes, including ids that POST hands out later. Test
 * calls and handlers share one State behind a mutex, which is not held while the router is called.
 * The functions at the end build game data as JSON and touch none of this state.
 */
#include "support/fake_loadout.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace corvantis::testing {

namespace {

using nlohmann::json;

constexpr const char* pages_path = "/lol-perks/v1/pages";
constexpr const char* selection_path = "/lol-champ-select/v1/session/my-selection";

// The body is turned into text here, while the caller still holds the lock, so the answer keeps no
// reference to shared state. Without a body, as for 204 or 400, no Content-Type is set.
ScriptedResponse answer(int status, const json* body = nullptr) {
    ScriptedResponse response;
    response.status = status;
    if (body != nullptr) {
        response.headers = {{"Content-Type", "application/json"}};
        response.body = body->dump();
    }
    return response;
}

// The kind is checked before the value because get would throw on an id that is, say, an object.
// An id given from C++ as a plain int is stored as signed and does not match; a non-negative id
// parsed from JSON text is unsigned and does.
bool has_id(const json& page, std::uint64_t id) {
    return page.is_object() && page.contains("id") && page["id"].is_number_unsigned() &&
           page["id"].get<std::uint64_t>() == id;
}

}  // namespace

// The routes' handlers run on the server's thread.
struct FakeLoadout::State {
    // Guards all the fields below.
    mutable std::mutex mutex;
    json pages = json::array();
    // Only ever grows, so the id of a deleted page is not handed out again.
    std::uint64_t next_id = 1001;
    json selection = json::object();
    bool get_answered = true;

    // Called with the mutex held.
    void make_only_current(const json& page) {
        // The key is looked for first because operator[] on a const object must not be asked for a
        // missing key.
        if (!page.is_object() || !page.contains("current") || page["current"] != true) {
            return;
        }
        for (auto& other : pages) {
            // The page is told apart by address, so it has to be an element of pages itself; given
            // a copy, the loop would clear the stored original too.
            if (other.is_object() && &other != &page) {
                other["current"] = false;
            }
        }
    }
};

// Handlers copy this shared pointer, so the state lasts as long as a registered route still refers
// to it.
FakeLoadout::FakeLoadout(Router route)
    : route_(std::move(route)), state_(std::make_shared<State>()) {}

void FakeLoadout::serve_rune_pages(json pages) {
    std::vector<std::uint64_t> ids;
    {
        std::lock_guard lock(state_->mutex);
        state_->pages = std::move(pages);
        for (const auto& page : state_->pages) {
            // Pages without an unsigned id are still listed by GET but get no route of their own.
            if (page.is_object() && page.contains("id") && page["id"].is_number_unsigned()) {
                ids.push_back(page["id"].get<std::uint64_t>());
                // With ids 5 and 2000 served, next_id stays 1001 after the first and becomes 2001
                // after the second.
                state_->next_id = std::max(state_->next_id, ids.back() + 1);
            }
        }
    }
    // Registered after the lock is released, from the ids collected above.
    for (const auto id : ids) {
        route_page(id);
    }
    auto state = state_;
    route_("GET", pages_path, [state](const RecordedRequest&) {
        std::lock_guard lock(state->mutex);
        return answer(200, &state->pages);
    });
    // This handler also keeps this, to call route_page, so the FakeLoadout must outlive the
    // requests to this route.
    route_("POST", pages_path, [this, state](const RecordedRequest& request) {
        // With exceptions turned off, malformed text parses to a discarded value, which is not an
        // object and so ends in 400.
        auto page = json::parse(request.body, nullptr, false);
        if (!page.is_object()) {
            return answer(400);
        }
        std::uint64_t id = 0;
        {
            std::lock_guard lock(state->mutex);
            id = state->next_id++;
            page["id"] = id;
            page["isEditable"] = true;
            state->pages.push_back(page);
            // Passes the stored element, not the local page, because make_only_current compares
            // addresses.
            state->make_only_current(state->pages.back());
        }
        route_page(id);
        // Answers from the local copy, since another request may change the stored page once the
        // lock is gone.
        return answer(200, &page);
    });
}

void FakeLoadout::route_page(std::uint64_t id) {
    auto state = state_;
    const auto path = std::string(pages_path) + "/" + std::to_string(id);
    route_("PUT", path, [state, id](const RecordedRequest& request) {
        auto body = json::parse(request.body, nullptr, false);
        std::lock_guard lock(state->mutex);
        // The page is looked up by id on every request, so a route stays valid when pages are
        // replaced, moved or deleted; it then answers for whatever page has that id now.
        const auto page = std::find_if(state->pages.begin(), state->pages.end(),
                                       [id](const json& p) { return has_id(p, id); });
        // Checked before the body, so an unknown id gives 404 even when the body is malformed.
        if (page == state->pages.end()) {
            return answer(404);
        }
        if (!body.is_object()) {
            return answer(400);
        }
        // Overwrites an id sent in the body, so a PUT cannot move a page to another id.
        body["id"] = id;
        body["isEditable"] = true;
        *page = std::move(body);
        state->make_only_current(*page);
        return answer(204);
    });
    route_("DELETE", path, [state, id](const RecordedRequest&) {
        std::lock_guard lock(state->mutex);
        auto& pages = state->pages;
        // An unchanged size means nothing matched: a second DELETE of the same page answers 404.
        const auto before = pages.size();
        pages.erase(std::remove_if(pages.begin(), pages.end(),
                                   [id](const json& page) { return has_id(page, id); }),
                    pages.end());
        return answer(pages.size() == before ? 404 : 204);
    });
}

json FakeLoadout::rune_pages() const {
    std::lock_guard lock(state_->mutex);
    return state_->pages;
}

void FakeLoadout::serve_my_selection(json selection) {
    {
        std::lock_guard lock(state_->mutex);
        state_->selection = std::move(selection);
    }
    auto state = state_;
    route_("GET", selection_path, [state](const RecordedRequest&) {
        std::lock_guard lock(state->mutex);
        // Read on each request, so answer_get_my_selection takes effect without registering the
        // route again. PATCH does not look at it.
        if (!state->get_answered) {
            const json refused = {
                {"errorCode", "RPC_ERROR"}, {"httpStatus", 404}, {"message", "Invalid URI format"}};
            return answer(404, &refused);
        }
        return answer(200, &state->selection);
    });
    route_("PATCH", selection_path, [state](const RecordedRequest& request) {
        const auto body = json::parse(request.body, nullptr, false);
        if (!body.is_object()) {
            return answer(400);
        }
        std::lock_guard lock(state->mutex);
        // update throws on a value such as an array, so a selection of another kind starts over as
        // an empty object.
        if (!state->selection.is_object()) {
            state->selection = json::object();
        }
        // Merges top-level keys only: {"spell1Id":4,"spell2Id":14} patched with {"spell2Id":12}
        // becomes 4 and 12, while a nested object would be replaced whole.
        state->selection.update(body);
        return answer(204);
    });
}

json FakeLoadout::my_selection() const {
    std::lock_guard lock(state_->mutex);
    return state_->selection;
}

void FakeLoadout::answer_get_my_selection(bool answered) {
    std::lock_guard lock(state_->mutex);
    state_->get_answered = answered;
}

ScriptedResponse FakeLoadout::with_selection_in_session(ScriptedResponse session) const {
    std::lock_guard lock(state_->mutex);
    if (state_->get_answered || session.status != 200) {
        return session;
    }
    auto value = json::parse(session.body, nullptr, false);
    if (!value.is_object() || !value.contains("myTeam") || !value["myTeam"].is_array()) {
        return session;
    }
    for (auto& member : value["myTeam"]) {
        // A session without localPlayerCellId yields null here, which equals no numeric cellId, so
        // no cell is changed.
        if (member.is_object() && member.contains("cellId") &&
            member["cellId"] == value.value("localPlayerCellId", json())) {
            for (const char* key : {"spell1Id", "spell2Id"}) {
                // A spell the selection does not hold leaves the cell's own value in place.
                if (state_->selection.is_object() && state_->selection.contains(key)) {
                    member[key] = state_->selection[key];
                }
            }
        }
    }
    session.body = value.dump();
    return session;
}

namespace {

// Each list becomes one {"perks": [...]} object in the order given, so a list's position is its
// slot index.
json rows(std::initializer_list<std::vector<int>> perks) {
    auto slots = json::array();
    for (const auto& row : perks) {
        slots.push_back({{"perks", row}});
    }
    return slots;
}

}  // namespace

json fake_rune_styles() {
    // 5008 is in both offense and flex, and 5001 in both flex and defense, so a shard id alone
    // does not tell its row.
    const std::vector<int> offense = {5008, 5005, 5007};
    const std::vector<int> flex = {5008, 5010, 5001};
    const std::vector<int> defense = {5011, 5013, 5001};
    return json::array({
        {{"id", 8000},
         {"name", "Precision"},
         {"slots", rows({{8005, 8008, 8021, 8010},
                         {9101, 9111, 8009},
                         {9104, 9105, 9103},
                         {8014, 8017, 8299},
                         offense,
                         flex,
                         defense})}},
        {{"id", 8100},
         {"name", "Domination"},
         {"slots", rows({{8112, 8128, 9923},
                         {8126, 8139, 8143},
                         {8136, 8120, 8138},
                         {8135, 8105, 8106},
                         offense,
                         flex,
                         defense})}},
        {{"id", 8200},
         {"name", "Sorcery"},
         {"slots",
          rows({{8214, 8229, 8230}, {8224, 8226, 8275}, {8210, 8234, 8233}, {8237, 8232, 8236}})}},
    });
}

json fake_summoner_spells() {
    const auto spell = [](int id, const char* name, int level, json modes) {
        return json{
            {"id", id}, {"name", name}, {"summonerLevel", level}, {"gameModes", std::move(modes)}};
    };
    // A list of plain strings becomes a JSON array, whereas the key and value pairs in spell
    // become an object.
    const json both = {"CLASSIC", "ARAM"};
    return json::array({
        spell(4, "Flash", 7, both),
        spell(6, "Ghost", 1, both),
        spell(7, "Heal", 1, both),
        spell(11, "Smite", 3, both),
        spell(12, "Teleport", 7, both),
        spell(14, "Ignite", 9, both),
        spell(32, "Mark", 6, {"ARAM"}),
    });
}

// Both values are placed as given, so a test can also pass null or a string.
json fake_current_summoner(const json& summoner_id, const json& level) {
    return {{"summonerId", summoner_id}, {"summonerLevel", level}, {"displayName", "Tester"}};
}

}  // namespace corvantis::testing
