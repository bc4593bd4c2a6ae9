/*
 * Wires a real process, a lockfile and an HTTPS server into one client that can be discovered and
 * queried. Routes go through handle, which gives them to the current server and also keeps them in
 * routes_, so that restart can replay them on the next server. Requests are read from the server's
 * own record, with those of replaced servers kept in earlier_requests_. The links returned here
 * find the process through processes_ and trust authority_'s root, which outlasts restarts.
 */
#include "support/fake_league_client.hpp"

#include <fstream>
#include <mutex>
#include <stdexcept>

namespace corvantis::testing {

namespace {

// Each call issues a new certificate from the same authority, so a root_pem handed out before a
// restart still verifies the server after it.
HttpsTestServerOptions server_options(const TestAuthority& authority,
                                      const FakeLeagueOptions& options) {
    HttpsTestServerOptions server;
    server.certificate = authority.issue_server_certificate(options.certificate_names);
    server.complete_handshake = options.complete_handshake;
    return server;
}

// Hands out the answers one per request and then keeps repeating the last.
class Sequence {
public:
    // next() computes size() - 1, which would wrap around for an empty list, so such a list is
    // refused here.
    explicit Sequence(std::vector<ScriptedResponse> answers) : answers_(std::move(answers)) {
        if (answers_.empty()) {
            throw std::invalid_argument("a script needs at least one answer");
        }
    }
    ScriptedResponse next() {
        std::lock_guard lock(mutex_);
        // With two answers the index runs 0, 1, 1, 1: next_ keeps counting, and min holds it at
        // the last element. The answer is copied out while the lock is still held.
        const auto& answer = answers_[std::min(next_, answers_.size() - 1)];
        ++next_;
        return answer;
    }

private:
    std::mutex mutex_;
    std::vector<ScriptedResponse> answers_;
    std::size_t next_ = 0;
};

}  // namespace

ScriptedResponse json_answer(const nlohmann::json& body) {
    return text_answer(body.dump());
}

ScriptedResponse text_answer(std::string body, int status) {
    ScriptedResponse response;
    response.status = status;
    // The type says JSON even when the body is malformed or empty, so a test of bad text varies
    // the body alone.
    response.headers = {{"Content-Type", "application/json"}};
    response.body = std::move(body);
    return response;
}

// loadout_ is declared last, so routes_ and its mutex already exist if FakeLoadout calls back into
// handle while it is being constructed.
FakeLeagueClient::FakeLeagueClient(FakeLeagueOptions options)
    : options_(std::move(options)),
      authority_("Fake League Root"),
      folder_(temp_.path() / "Riot Games" / "League of Legends"),
      server_(std::make_unique<HttpsTestServer>(server_options(authority_, options_))),
      loadout_(std::make_unique<FakeLoadout>(
          [this](std::string method, std::string path, RouteHandler handler) {
              // The loadout's own routes take the same way as scripted ones, so a restart replays
              // them too.
              handle(std::move(method), std::move(path), std::move(handler));
          })) {
    // FakeProcess creates folder_ and supplies the pid, so the lockfile can only be written after
    // it.
    process_ = std::make_unique<FakeProcess>(folder_, options_.executable_name);
    processes_ = std::make_shared<ChosenProcesses>(std::set<std::uint32_t>{process_->pid()});
    write_lockfile();
}

FakeLeagueClient::~FakeLeagueClient() {
    // Handlers reach into loadout_, which is destroyed first as the last member, so the server has
    // to stop before that.
    server_->stop();
}

void FakeLeagueClient::script(std::string method, std::string path,
                              std::vector<ScriptedResponse> answers) {
    // Shared because the handler is copied to the server and to routes_: both copies advance one
    // position, and a restart continues the script instead of beginning it again.
    auto sequence = std::make_shared<Sequence>(std::move(answers));
    handle(std::move(method), std::move(path),
           [sequence](const RecordedRequest&) { return sequence->next(); });
}

void FakeLeagueClient::answer(std::string method, std::string path, ScriptedResponse answer) {
    script(std::move(method), std::move(path), {std::move(answer)});
}

void FakeLeagueClient::handle(std::string method, std::string path, RouteHandler handler) {
    // Session answers are passed through the loadout at each request, so they reflect the
    // selection of that moment and not the one at routing time.
    if (method == "GET" && path == "/lol-champ-select/v1/session") {
        handler = [this, given = std::move(handler)](const RecordedRequest& request) {
            return loadout_->with_selection_in_session(given(request));
        };
    }
    // Also called from the server's thread, when a POST makes a page.
    std::lock_guard lock(routes_mutex_);
    // The server gets its copy before the next line moves the three values away; the order cannot
    // be swapped.
    server_->route(method, path, handler);
    routes_.push_back({std::move(method), std::move(path), std::move(handler)});
}

void FakeLeagueClient::serve_rune_pages(nlohmann::json pages) {
    loadout_->serve_rune_pages(std::move(pages));
}

nlohmann::json FakeLeagueClient::rune_pages() const {
    return loadout_->rune_pages();
}

void FakeLeagueClient::serve_my_selection(nlohmann::json selection) {
    loadout_->serve_my_selection(std::move(selection));
}

nlohmann::json FakeLeagueClient::my_selection() const {
    return loadout_->my_selection();
}

void FakeLeagueClient::answer_get_my_selection(bool answered) {
    loadout_->answer_get_my_selection(answered);
}

std::vector<RecordedRequest> FakeLeagueClient::requests() const {
    auto all = earlier_requests_;
    for (auto& request : server_->requests()) {
        all.push_back(std::move(request));
    }
    return all;
}

void FakeLeagueClient::restart(std::string password) {
    // The old server's record goes with it, so it is saved first; requests() puts these entries
    // ahead of the new server's.
    for (auto& request : server_->requests()) {
        earlier_requests_.push_back(std::move(request));
    }
    server_->stop();
    server_ = std::make_unique<HttpsTestServer>(server_options(authority_, options_));
    std::lock_guard lock(routes_mutex_);
    // Replayed straight on the server and not through handle, which would wrap the session handler
    // a second time and append to routes_ during the loop.
    for (const auto& route : routes_) {
        server_->route(route.method, route.path, route.handler);
    }
    // write_lockfile reads the password and the port, so both must be the new ones by then. The
    // process is kept, and so is its pid.
    options_.password = std::move(password);
    write_lockfile();
}

void FakeLeagueClient::in_champ_select(std::uint32_t queue_id,
                                       std::vector<ScriptedResponse> session_answers) {
    answer("GET", "/lol-gameflow/v1/session",
           json_answer({{"phase", "ChampSelect"},
                        {"gameData",
                         {{"gameId", 0},
                          {"queue", {{"id", queue_id}, {"gameMode", "CLASSIC"}, {"mapId", 11}}}}},
                        {"map", {{"id", 11}, {"gameMode", "CLASSIC"}}}}));
    // An empty list throws here, when the game flow route is already in place.
    script("GET", "/lol-champ-select/v1/session", std::move(session_answers));
}

std::vector<std::string> FakeLeagueClient::request_lines() const {
    std::vector<std::string> lines;
    for (const auto& request : requests()) {
        lines.push_back(request.method + " " + request.path());
    }
    return lines;
}

void FakeLeagueClient::write_lockfile() {
    // Five fields parted by colons: pid 4242, port 50123 and password "abc" give
    // "LeagueClient:4242:50123:abc:https". A colon in the password would add a field.
    write_lockfile("LeagueClient:" + std::to_string(pid()) + ":" + std::to_string(port()) + ":" +
                   options_.password + ":https");
}

void FakeLeagueClient::write_lockfile(const std::string& content) {
    // The temporary stream closes at the end of the statement, so the content is in the file when
    // this returns. No newline is added.
    std::ofstream(lockfile_path(), std::ios::binary | std::ios::trunc) << content;
}

void FakeLeagueClient::remove_lockfile() {
    std::filesystem::remove(lockfile_path());
}

void FakeLeagueClient::stop_process() {
    // From here on pid() returns -1 as unsigned, 4294967295, so a test that needs the old pid must
    // read it before.
    process_->stop();
}

league::ClientLink FakeLeagueClient::link(asio::thread_pool& blocking_pool,
                                          std::function<support::MonotonicInstant()> now) const {
    auto http = league::build_client_http(root_pem());
    if (!http) {
        throw std::runtime_error("fake League client: " + http.error());
    }
    return league::make_client_link(std::move(*http), blocking_pool, processes_, std::move(now));
}

league::ClientLink FakeLeagueClient::link_with_time_to_spare(
    asio::thread_pool& blocking_pool) const {
    return league::make_client_link(client_http_with_time_to_spare(root_pem()), blocking_pool,
                                    processes_, support::monotonic_now);
}

support::HttpClient client_http_with_time_to_spare(std::string root_pem) {
    return client_http_with_limits(std::move(root_pem), std::chrono::seconds(20));
}

support::HttpClient client_http_with_limits(std::string root_pem, std::chrono::milliseconds limit) {
    // Starts from the League client's own settings and replaces just the two limits, so tests with
    // other limits still run the same configuration otherwise.
    auto settings = league::client_http_settings(std::move(root_pem));
    settings.connect_limit = limit;
    settings.request_limit = limit;
    auto http = support::make_http_client(std::move(settings));
    if (!http) {
        throw std::runtime_error("fake League client: " + http.error());
    }
    return std::move(*http);
}

nlohmann::json champ_select_session(std::uint64_t game_id, const nlohmann::json& local_player,
                                    const nlohmann::json& actions) {
    nlohmann::json me = local_player;
    // Overwrites any cellId the caller gave, because it has to equal localPlayerCellId below. The
    // caller's object stays as it was, since me is a copy.
    me["cellId"] = 3;
    return {{"gameId", game_id},
            {"localPlayerCellId", 3},
            {"myTeam", nlohmann::json::array({{{"cellId", 1}, {"championId", 99}}, me})},
            {"actions", actions}};
}

}  // namespace corvantis::testing
