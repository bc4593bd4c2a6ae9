// The standalone fake League client run as Wine runs the real one: found through the system's
// own /proc, polled, and followed when it restarts on a new port.
#ifdef CORVANTIS_FAKE_LEAGUE_CLIENT

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "league/client_status_read.hpp"
#include "league/lockfile.hpp"
#include "support/fake_league_client.hpp"
#include "support/fake_league_process.hpp"

namespace corvantis::league {
namespace {

namespace fs = std::filesystem;

TEST(WineLeagueClient, IsFoundPolledAndFollowedAcrossARestart) {
    testing::TempFolder temp;
    const auto prefix = temp.path() / "prefix";
    const auto folder = prefix / "drive_c" / "Riot Games" / "League of Legends";
    std::ofstream(temp.path() / "script.json") << R"({
      "GET /lol-gameflow/v1/session": {"json": {"phase": "Lobby",
          "gameData": {"queue": {"id": 450, "gameMode": "ARAM", "mapId": 12}}}}})";
    // One root for both runs, as the real client keeps its own.
    testing::TestAuthority root("Fake League Root");
    std::ofstream(temp.path() / "root.pem") << root.root_pem();
    std::ofstream(temp.path() / "root.key") << root.root_key_pem();
    const std::vector<std::string> arguments = {
        "--folder",    folder.string(),
        "--wine",      prefix.string(),
        "--script",    (temp.path() / "script.json").string(),
        "--root-cert", (temp.path() / "root.pem").string(),
        "--root-key",  (temp.path() / "root.key").string()};
    auto fake = std::make_unique<testing::StandaloneFakeLeague>(CORVANTIS_FAKE_LEAGUE_CLIENT,
                                                                arguments, folder);

    // What the system shows of it: Wine's loader as exe, the client's name in comm.
    const auto proc = fs::path("/proc") / std::to_string(fake->pid());
    EXPECT_EQ(fs::read_symlink(proc / "exe").filename(), "wine64-preloader");
    EXPECT_EQ(testing::file_text(proc / "comm"), "LeagueClientUx.\n");
    auto system = system_process_list();
    const auto table = system->snapshot();
    const auto entry = std::ranges::find(table, fake->pid(), &ProcessEntry::pid);
    ASSERT_NE(entry, table.end());
    EXPECT_EQ(entry->name, "LeagueClientUx.exe");
    EXPECT_EQ(system->executable_path(fake->pid()), folder / "LeagueClientUx.exe");

    support::Runtime runtime(2);
    auto http = build_client_http(root.root_pem());
    ASSERT_TRUE(http);
    auto processes =
        std::make_shared<testing::ChosenProcesses>(std::set<std::uint32_t>{fake->pid()});
    auto clock = std::make_shared<support::MonotonicInstant>(support::monotonic_now());
    auto link = make_client_link(std::move(*http), runtime.blocking_pool(), processes,
                                 [clock] { return *clock; });
    ClientStatus lobby;
    lobby.connected = true;
    lobby.phase = "Lobby";
    lobby.queueId = 450;
    lobby.gameMode = "ARAM";
    lobby.mapId = 12;
    EXPECT_EQ(testing::run_task(runtime, read_client_status(link)), lobby);
    EXPECT_EQ(link.lockfile_path, folder / "lockfile");
    const auto first_port = read_lockfile(folder / "lockfile")->port;

    fake->stop();
    EXPECT_EQ(testing::run_task(runtime, read_client_status(link)), ClientStatus{})
        << "gone with its lockfile";
    fake = std::make_unique<testing::StandaloneFakeLeague>(CORVANTIS_FAKE_LEAGUE_CLIENT, arguments,
                                                           folder);
    processes->allow(fake->pid());
    EXPECT_NE(read_lockfile(folder / "lockfile")->port, first_port);
    // Ten seconds on, the link looks for the client again and finds the new process.
    *clock += client_rediscovery_interval;
    EXPECT_EQ(testing::run_task(runtime, read_client_status(link)), lobby);
    EXPECT_EQ(link.lockfile_path, folder / "lockfile");
    EXPECT_EQ(processes->snapshots(), 2);
    runtime.stop();
}

}  // namespace
}  // namespace corvantis::league

#endif
