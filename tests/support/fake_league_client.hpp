#pragma once

// A fake League client for tests: a real process named "LeagueClientUx.exe" in a temporary
// installation folder, whose lockfile points at an HTTPS server on 127.0.0.1 that answers as
// scripted and records every request.

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "league/client_link.hpp"
#include "support/clock.hpp"
#include "support/fake_league_process.hpp"
#include "support/fake_loadout.hpp"
#include "support/https_test_server.hpp"
#include "support/runtime.hpp"
#include "support/test_certificates.hpp"

namespace corvantis::testing {

struct FakeLeagueOptions {
    std::string executable_name = "LeagueClientUx.exe";
    // The League client's certificate does not name 127.0.0.1; neither does the fake's.
    std::vector<std::string> certificate_names = {"rclient"};
    bool complete_handshake = true;
    std::string password = "pW4-_s.r/D+=";
};

// The League client's HTTP client, trusting `root_pem`, with `limit` to connect and per request.
support::HttpClient client_http_with_limits(std::string root_pem, std::chrono::milliseconds limit);
// The same with 20 s limits (see FakeLeagueClient::link_with_time_to_spare).
support::HttpClient client_http_with_time_to_spare(std::string root_pem);

// A 200 answer with this JSON body.
ScriptedResponse json_answer(const nlohmann::json& body);
// A 200 answer with this raw body (also malformed or empty text).
ScriptedResponse text_answer(std::string body, int status = 200);

class FakeLeagueClient {
public:
    explicit FakeLeagueClient(FakeLeagueOptions options = {});
    FakeLeagueClient(const FakeLeagueClient&) = delete;
    FakeLeagueClient& operator=(const FakeLeagueClient&) = delete;
    ~FakeLeagueClient();

    const std::string& root_pem() const { return authority_.root_pem(); }
    std::uint16_t port() const { return server_->port(); }
    const std::string& password() const { return options_.password; }
    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path lockfile_path() const { return folder_ / "lockfile"; }
    std::uint32_t pid() const { return process_->pid(); }

    // Answers requests for `method` `path` with `answers` in turn; the last one repeats.
    void script(std::string method, std::string path, std::vector<ScriptedResponse> answers);
    void answer(std::string method, std::string path, ScriptedResponse answer);

    // Champion select as the client shows it: the game flow in "ChampSelect" with a queue on
    // map 11, and the champion-select session's answers in turn (a swap between two reads).
    void in_champ_select(std::uint32_t queue_id, std::vector<ScriptedResponse> session_answers);

    // Answers requests for `method` `path` through `handler`.
    void handle(std::string method, std::string path, RouteHandler handler);

    // The player's rune pages and selection as the client keeps them (see FakeLoadout).
    void serve_rune_pages(nlohmann::json pages);
    nlohmann::json rune_pages() const;
    void serve_my_selection(nlohmann::json selection);
    nlohmann::json my_selection() const;
    // A client without GET my-selection (see FakeLoadout); applies to session answers routed
    // before and after.
    void answer_get_my_selection(bool answered);

    // Every request so far (across restarts), oldest first.
    std::vector<RecordedRequest> requests() const;
    // "GET /path" of every request, oldest first.
    std::vector<std::string> request_lines() const;

    // The lockfile: the one of this server (default), other content, or gone.
    void write_lockfile();
    void write_lockfile(const std::string& content);
    void remove_lockfile();
    // Ends the process named like the client (the server keeps answering).
    void stop_process();
    // The client restarts in the same folder: a new server on a new port with the same root
    // and the same script, and a lockfile with the new port and `password`.
    void restart(std::string password);

    // Sees only this fake's process in the system's table, so other tests' fakes never count.
    std::shared_ptr<ChosenProcesses> processes() const { return processes_; }
    // A fresh link that trusts this fake's root and discovers through processes().
    league::ClientLink link(
        asio::thread_pool& blocking_pool,
        std::function<support::MonotonicInstant()> now = support::monotonic_now) const;
    // The same with limits that a busy machine does not run past, for tests that are not about
    // the limits: there a request starved past 2 s would decide the result.
    league::ClientLink link_with_time_to_spare(asio::thread_pool& blocking_pool) const;

private:
    FakeLeagueOptions options_;
    TestAuthority authority_;
    TempFolder temp_;
    std::filesystem::path folder_;
    std::unique_ptr<HttpsTestServer> server_;
    std::vector<RecordedRequest> earlier_requests_;
    struct Route {
        std::string method;
        std::string path;
        RouteHandler handler;
    };
    std::mutex routes_mutex_;
    std::vector<Route> routes_;
    std::unique_ptr<FakeProcess> process_;
    std::shared_ptr<ChosenProcesses> processes_;
    std::unique_ptr<FakeLoadout> loadout_;
};

// A champion-select session with a team mate in cell 1 and the local player in cell 3 (its
// other fields as given), and the action lists as given.
nlohmann::json champ_select_session(std::uint64_t game_id, const nlohmann::json& local_player,
                                    const nlohmann::json& actions = nlohmann::json::array());

// Runs one task on the runtime and waits for its result; throws after a generous guard so that
// a hang fails the test instead of stalling it.
template <class T>
T run_task(support::Runtime& runtime, asio::awaitable<T> task) {
    auto future = asio::co_spawn(runtime.context(), std::move(task), asio::use_future);
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        throw std::runtime_error("task did not finish within 30 s");
    }
    return future.get();
}

}  // namespace corvantis::testing
