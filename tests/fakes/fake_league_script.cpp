/*
 * Turns a JSON script file into the routes of an HTTPS test server and logs the requests they
 * answer. The constructor reads and applies the script; from then on each request first calls
 * refresh, which parses a changed file and hands it to apply. There the answers are swapped,
 * apply_loadout adds its own and new keys get server routes. mutex_ guards this state and is not
 * recursive, so callers of refresh must not hold it.
 */
#include "fake_league_script.hpp"

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace corvantis::fakes {

namespace {

testing::ScriptedResponse answer_of(const nlohmann::json& given) {
    if (!given.is_object()) {
        throw std::runtime_error("an answer must be an object");
    }
    testing::ScriptedResponse response;
    response.status = given.value("status", 200);
    if (given.contains("json")) {
        // A JSON string keeps its quotes here: {"json": "a"} sends three bytes, while {"text":
        // "a"} sends one.
        response.body = given["json"].dump();
        response.headers.push_back({"Content-Type", "application/json"});
    } else {
        response.body = given.value("text", std::string());
    }
    if (const auto headers = given.find("headers"); headers != given.end()) {
        for (const auto& [name, value] : headers->items()) {
            response.headers.push_back({name, value.get<std::string>()});
        }
    }
    response.delay_before_head = std::chrono::milliseconds(given.value("delayMs", 0));
    response.trickle_interval = std::chrono::milliseconds(given.value("trickleMs", 0));
    return response;
}

std::pair<std::string, std::string> split_key(const std::string& key) {
    const auto space = key.find(' ');
    // Splits at the first space: "GET /a" gives "GET" and "/a", while "GET", " /a", "GET " and
    // "GET a" are refused.
    if (space == std::string::npos || space == 0 || key.size() == space + 1 ||
        key[space + 1] != '/') {
        throw std::runtime_error("a key must read \"METHOD /path\": " + key);
    }
    return {key.substr(0, space), key.substr(space + 1)};
}

}  // namespace

Script read_script(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::stringstream text;
    text << file.rdbuf();
    // With exceptions off, broken text parses to a discarded value, which is no object, so it
    // fails the same check as a valid array or number.
    const auto document = nlohmann::json::parse(text.str(), nullptr, false);
    if (!document.is_object()) {
        throw std::runtime_error(path.string() + " must hold one JSON object");
    }
    Script script;
    for (const auto& [key, answers] : document.items()) {
        if (key == "loadout") {
            if (!answers.is_object()) {
                throw std::runtime_error("\"loadout\" must be an object");
            }
            script.loadout = answers;
            continue;
        }
        split_key(key);
        auto& list = script.routes[key];
        if (answers.is_array()) {
            for (const auto& answer : answers) {
                list.push_back(answer_of(answer));
            }
        } else {
            list.push_back(answer_of(answers));
        }
        // Only an empty array gets here; answer relies on this check, since it computes
        // answers.size() - 1.
        if (list.empty()) {
            throw std::runtime_error(key + " has no answer");
        }
    }
    return script;
}

ScriptedRoutes::ScriptedRoutes(testing::HttpsTestServer& server, std::filesystem::path script,
                               std::filesystem::path log)
    : server_(server), script_path_(std::move(script)), log_path_(std::move(log)) {
    std::lock_guard lock(mutex_);
    // The time is taken before the content, so a write between the two leaves a newer time on disk
    // and the next refresh reads again.
    loaded_at_ = std::filesystem::last_write_time(script_path_);
    apply(read_script(script_path_));
}

void ScriptedRoutes::refresh() {
    std::lock_guard lock(mutex_);
    std::error_code error;
    const auto changed = std::filesystem::last_write_time(script_path_, error);
    if (error || changed == loaded_at_) {
        return;
    }
    try {
        // Parsed in full before any member changes; when read_script throws, loaded_at_ keeps its
        // old value and the next request tries again.
        auto script = read_script(script_path_);
        loaded_at_ = changed;
        apply(std::move(script));
    } catch (const std::exception&) {
        // Half-written or broken: keep answering as before and look again next time.
    }
}

// Called with mutex_ held.
void ScriptedRoutes::apply(Script given) {
    script_ = std::move(given.routes);
    // Runs after the move, which would discard the entries it adds to script_, and before the loop
    // that routes new keys.
    apply_loadout(given.loadout);
    served_.clear();
    // A route the new script no longer names answers as an unrouted one would.
    testing::ScriptedResponse not_found;
    not_found.status = 404;
    // Handlers stay registered on the server, so each routed key needs an entry, or script_.at in
    // answer would throw.
    for (const auto& key : routed_) {
        if (!script_.contains(key)) {
            script_[key] = {not_found};
        }
    }
    for (const auto& [key, answers] : script_) {
        // insert reports true only the first time, so a key is routed once; its handler looks up
        // the list per request and thus sees later scripts.
        if (routed_.insert(key).second) {
            const auto [method, path] = split_key(key);
            server_.route(method, path, [this, key](const testing::RecordedRequest& request) {
                return answer(key, request);
            });
        }
    }
}

// Called with mutex_ held. Only the parts that differ from the last file are served afresh, so
// that the pages the program wrote stay until the file changes them.
void ScriptedRoutes::apply_loadout(const nlohmann::json& loadout) {
    if (!loadout.is_object()) {
        return;
    }
    if (!loadout_) {
        loadout_ = std::make_unique<testing::FakeLoadout>(
            [this](std::string method, std::string path, testing::RouteHandler handler) {
                server_.route(std::move(method), std::move(path),
                              [this, handler](const testing::RecordedRequest& request) {
                                  refresh();
                                  {
                                      // The lock covers only the log line; handler runs with it
                                      // released.
                                      std::lock_guard lock(mutex_);
                                      log(request);
                                  }
                                  return handler(request);
                              });
            });
    }
    // True when the file names the key and its value is new: saving the same "pages" again keeps a
    // page the program posted, editing them serves them afresh.
    const auto changed = [&](const char* key) {
        return loadout.contains(key) &&
               (!loadout_given_.is_object() || !loadout_given_.contains(key) ||
                loadout_given_[key] != loadout[key]);
    };
    if (changed("pages")) {
        loadout_->serve_rune_pages(loadout["pages"]);
    }
    if (changed("selection")) {
        loadout_->serve_my_selection(loadout["selection"]);
    }
    loadout_->answer_get_my_selection(loadout.value("getMySelection", true));
    // Stored after both comparisons, which need the previous file. A key dropped in one file and
    // named again in the next counts as changed.
    loadout_given_ = loadout;
    const auto serve = [&](const char* key, const nlohmann::json& body) {
        testing::ScriptedResponse response;
        response.body = body.dump();
        response.headers.push_back({"Content-Type", "application/json"});
        script_["GET " + std::string(key)] = {response};
    };
    if (loadout.value("styles", false)) {
        serve("/lol-perks/v1/styles", testing::fake_rune_styles());
    }
    if (loadout.value("spells", false)) {
        serve("/lol-game-data/assets/v1/summoner-spells.json", testing::fake_summoner_spells());
    }
    if (const auto summoner = loadout.find("summoner"); summoner != loadout.end()) {
        serve("/lol-summoner/v1/current-summoner",
              testing::fake_current_summoner(summoner->value("summonerId", nlohmann::json(1)),
                                             summoner->value("summonerLevel", nlohmann::json(30))));
    }
}

// Called with mutex_ held.
void ScriptedRoutes::log(const testing::RecordedRequest& request) {
    // The temporary stream closes with this statement, so the line is written out before the
    // response is returned. Invalid UTF-8 is replaced, where the default handler would throw.
    std::ofstream(log_path_, std::ios::app)
        << nlohmann::json{{"method", request.method},
                          {"target", request.target},
                          {"authorization", request.header("Authorization").value_or("")},
                          {"contentType", request.header("Content-Type").value_or("")},
                          {"body", request.body}}
               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
        << '\n';
}

testing::ScriptedResponse ScriptedRoutes::answer(const std::string& key,
                                                 const testing::RecordedRequest& request) {
    refresh();
    std::lock_guard lock(mutex_);
    log(request);
    const auto& answers = script_.at(key);
    // Counts from 0 and stops at the last answer: with two answers, successive requests get 0, 1,
    // 1, 1.
    const auto index = std::min(served_[key]++, answers.size() - 1);
    if (loadout_ && key == "GET /lol-champ-select/v1/session") {
        return loadout_->with_selection_in_session(answers[index]);
    }
    return answers[index];
}

}  // namespace corvantis::fakes
