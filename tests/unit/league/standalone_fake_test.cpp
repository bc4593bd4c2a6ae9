// The standalone fake League client, run as the process of its own that functional tests and
// people use: named like the client, found by discovery, answering its script in turn.
#ifdef CORVANTIS_FAKE_LEAGUE_CLIENT

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "league/client_status_read.hpp"
#include "league/lockfile.hpp"
#include "support/fake_league_client.hpp"
#include "support/fake_league_print.hpp"

// POSIX leaves declaring this to the program. It is handed to the spawn so that the fake inherits
// the test's environment.
extern char** environ;

namespace corvantis::league {
namespace {

TEST(StandaloneFakeLeagueClient, ServesItsScriptAsAClientNamedProcess) {
    testing::TempFolder temp;
    const auto folder = temp.path() / "League";
    // A list is served one answer per request: the first read sees the intent 64, the second the
    // champion 103. The flow is a single answer and serves both reads.
    std::ofstream(temp.path() / "script.json") << R"({
      "GET /lol-gameflow/v1/session": {"json": {"phase": "ChampSelect",
          "gameData": {"gameId": 9, "queue": {"id": 450}}, "map": {"id": 12, "gameMode": "ARAM"}}},
      "GET /lol-champ-select/v1/session": [
          {"json": {"localPlayerCellId": 0, "myTeam": [{"cellId": 0, "championPickIntent": 64}]}},
          {"json": {"localPlayerCellId": 0, "myTeam": [{"cellId": 0, "championId": 103}]}}]})";

    std::string program = CORVANTIS_FAKE_LEAGUE_CLIENT;
    std::string folder_arg = folder.string();
    std::string script_arg = (temp.path() / "script.json").string();
    std::string flag_folder = "--folder", flag_script = "--script";
    // posix_spawn wants pointers to mutable text and a null at the end, so the strings above must
    // outlive the call.
    char* argv[] = {program.data(),     flag_folder.data(), folder_arg.data(),
                    flag_script.data(), script_arg.data(),  nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Silences standard output alone; errors still reach the test's log.
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t launcher = -1;
    // posix_spawn returns the error number itself, so 0 means the process was started.
    ASSERT_EQ(posix_spawn(&launcher, program.c_str(), &quiet, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&quiet);
    // Ends the fake when an assertion leaves the test early.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } reaper{launcher};

    // The program runs on as its copy in the folder (same process, new executable).
    const auto lockfile_path = folder / "lockfile";
    // Waits up to 100 times 100 ms, about ten seconds. If the lockfile never appears, the
    // assertion on reading it ends the test.
    for (int i = 0; i < 100 && !std::filesystem::exists(lockfile_path); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const auto lockfile = read_lockfile(lockfile_path);
    ASSERT_TRUE(lockfile.has_value());
    EXPECT_EQ(system_process_list()->executable_path(static_cast<std::uint32_t>(launcher)),
              folder / "LeagueClientUx.exe");

    {
        support::Runtime runtime(2);
        // The root certificate comes from the fake's own folder, so it can be read only once the
        // fake has set itself up.
        auto http = build_client_http(testing::file_text(folder / "root.pem"));
        ASSERT_TRUE(http);
        auto link =
            make_client_link(std::move(*http), runtime.blocking_pool(),
                             std::make_shared<testing::ChosenProcesses>(
                                 std::set<std::uint32_t>{static_cast<std::uint32_t>(launcher)}),
                             support::monotonic_now);
        // Holds what both reads share, so the two expectations differ only in the selection.
        const auto in_aram = [](GameContext selection) {
            ClientStatus status;
            status.connected = true;
            status.phase = "ChampSelect";
            status.queueId = 450;
            status.gameMode = "ARAM";
            status.mapId = 12;
            status.selection = std::move(selection);
            return status;
        };
        // An intent leaves the fourth field false; the championId in the next answer turns it
        // true. The 9 is the script's gameId in both.
        EXPECT_EQ(testing::run_task(runtime, read_client_status(link)),
                  in_aram(GameContext{64, "UNKNOWN", false, false, 9}));
        EXPECT_EQ(testing::run_task(runtime, read_client_status(link)),
                  in_aram(GameContext{103, "UNKNOWN", false, true, 9}));
        runtime.stop();
    }

    ::kill(launcher, SIGTERM);
    int status = 0;
    // Collects the process here, so its exit status can be checked and its files are final.
    ASSERT_EQ(::waitpid(launcher, &status, 0), launcher);
    // The pid is already collected and may be reused, so the reaper must not signal it.
    reaper.pid = -1;
    // A normal exit with 0 means the fake handled SIGTERM; being killed by the signal would fail
    // here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(std::filesystem::exists(lockfile_path)) << "the lockfile goes with the client";
    const auto requests = nlohmann::json::parse(testing::file_text(folder / "requests.json"));
    // Two status reads of two requests each make four, so index 3 is the second champion select
    // request.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3]["target"], "/lol-champ-select/v1/session");
    EXPECT_EQ(requests[3]["authorization"],
              "Basic cmlvdDpmQWtFLVBhc3NXMHJkXw==");  // riot:fAkE-PassW0rd_
}

}  // namespace
}  // namespace corvantis::league

#endif
