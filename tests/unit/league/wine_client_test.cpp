// The standalone fake League client run as Wine runs the real one: found through the system's
// own /proc, polled, and followed when it restarts on a new port.
#ifdef CORVANTIS_FAKE_LEAGUE_CLIENT

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "league/client_status_read.hpp"
#include "league/discovery.hpp"
#include "league/lockfile.hpp"
#include "support/fake_league_client.hpp"
#include "support/fake_league_process.hpp"

namespace corvantis::league {
namespace {

namespace fs = std::filesystem;

// Children of `pid` by their comm.
std::vector<std::string> children_comms(std::uint32_t pid) {
    std::vector<std::string> comms;
    // This walks all of /proc, including entries that are no process; those whose stat has no
    // bracketed name are skipped below.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const auto status = testing::file_text(entry.path() / "stat");
        // "pid (comm) state ppid ...": comm may hold spaces, so read from its closing bracket.
        const auto close = status.rfind(')');
        // The pid before the name is all digits, so the first "(" opens the name even if the name
        // has brackets of its own.
        const auto open = status.find('(');
        if (close == std::string::npos || open == std::string::npos) {
            continue;
        }
        // Skips the bracket and the space after it. For "12 (a b) S 7" the bracket is at 7, so the
        // rest starts at 9 with "S 7": state S, parent 7. The name is the three characters from 4,
        // "a b".
        std::istringstream rest(status.substr(close + 2));
        std::string state;
        std::uint32_t parent = 0;
        rest >> state >> parent;
        if (parent == pid) {
            comms.push_back(status.substr(open + 1, close - open - 1));
        }
    }
    // /proc gives no order to rely on, so the names are sorted to compare with a fixed list.
    std::ranges::sort(comms);
    return comms;
}

// What the system shows of a Wine process, as Debian's wine 8.0 runs one.
void expect_looks_like_wine(std::uint32_t pid, const fs::path& folder, bool prefix_set) {
    const auto proc = fs::path("/proc") / std::to_string(pid);
    EXPECT_EQ(fs::read_symlink(proc / "exe").filename(), "wine64");
    // The name cut to the kernel's 15 bytes, then its newline.
    EXPECT_EQ(testing::file_text(proc / "comm"), "LeagueClientUx.\n");
    const auto cmdline = testing::file_text(proc / "cmdline");
    EXPECT_TRUE(
        cmdline.starts_with("C:\\Riot Games\\League of Legends\\LeagueClientUx.exe\0--folder\0"))
        << cmdline;
    // Built by count because a literal passed as a C string would end at its first NUL.
    EXPECT_TRUE(cmdline.ends_with(std::string(20, '\0'))) << "a run of empty arguments";
    const auto environment = testing::file_text(proc / "environ");
    // Checks both ways: without a prefix set, the variable must be absent, or the default prefix
    // would not be what is tested.
    EXPECT_EQ(environment.find("WINEPREFIX=") != std::string::npos, prefix_set);
    // The second field of a lockfile is a process id. Under Wine it belongs to Windows' numbering,
    // so it cannot be used to look the process up in /proc.
    const auto lockfile = testing::file_text(folder / "lockfile");
    EXPECT_FALSE(lockfile.starts_with("LeagueClient:" + std::to_string(pid) + ":"))
        << "the lockfile names the Windows process id: " << lockfile;
    // Exactly one child of each name is expected, listed in sorted order as children_comms returns
    // them.
    EXPECT_EQ(children_comms(pid),
              (std::vector<std::string>{"plugplay.exe", "rpcss.exe", "services.exe", "svchost.exe",
                                        "winedevice.exe", "wineserver64"}));
}

// Follows one link through a whole life: found and polled, gone, then back as another process. The
// order matters, since the link must have seen the first client and its loss before the restart.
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
    // Both runs get the same arguments, so the second client comes back in the same prefix, with
    // the same script and root.
    const std::vector<std::string> arguments = {
        "--folder",    folder.string(),
        "--wine",      prefix.string(),
        "--script",    (temp.path() / "script.json").string(),
        "--root-cert", (temp.path() / "root.pem").string(),
        "--root-key",  (temp.path() / "root.key").string()};
    auto fake = std::make_unique<testing::StandaloneFakeLeague>(CORVANTIS_FAKE_LEAGUE_CLIENT,
                                                                arguments, folder);

    expect_looks_like_wine(fake->pid(), folder, true);
    auto system = system_process_list();
    const auto table = system->snapshot();
    // Searches by pid, since other processes of the machine are in the table as well.
    const auto entry = std::ranges::find(table, fake->pid(), &ProcessEntry::pid);
    ASSERT_NE(entry, table.end());
    EXPECT_EQ(entry->name, "LeagueClientUx.exe");
    // The path is that of the Windows program inside the prefix, although the exe link names
    // wine64.
    EXPECT_EQ(system->executable_path(fake->pid()), folder / "LeagueClientUx.exe");

    support::Runtime runtime(2);
    // Built once and used for both runs, so the second process must present a certificate from the
    // same root.
    auto http = build_client_http(root.root_pem());
    ASSERT_TRUE(http);
    // Kept by the test as well as the link, to allow the second pid later and to count the
    // snapshots.
    auto processes =
        std::make_shared<testing::ChosenProcesses>(std::set<std::uint32_t>{fake->pid()});
    // The link reads its time through this shared value, so the test can move ten seconds ahead
    // without waiting.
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
    // A stopped client must give a default status and not the lobby read before.
    EXPECT_EQ(testing::run_task(runtime, read_client_status(link)), ClientStatus{})
        << "gone with its lockfile";
    // The new object is made before the assignment destroys the old one, so the first process has
    // to be stopped beforehand, as it is above.
    fake = std::make_unique<testing::StandaloneFakeLeague>(CORVANTIS_FAKE_LEAGUE_CLIENT, arguments,
                                                           folder);
    // The list was made with the first pid alone; without this the restarted client would stay
    // hidden.
    processes->allow(fake->pid());
    // With a different port, the next poll can succeed only by reading the new lockfile.
    EXPECT_NE(read_lockfile(folder / "lockfile")->port, first_port);
    // Ten seconds on, the link looks for the client again and finds the new process.
    *clock += client_rediscovery_interval;
    EXPECT_EQ(testing::run_task(runtime, read_client_status(link)), lobby);
    EXPECT_EQ(link.lockfile_path, folder / "lockfile");
    // One snapshot found the first client and one the second. The poll in between took none, so a
    // missing client does not cause a scan of the processes on each poll.
    EXPECT_EQ(processes->snapshots(), 2);
    runtime.stop();
}

// Without WINEPREFIX the client can be placed only through HOME in its own environment, which
// leads to .wine below it.
TEST(WineLeagueClient, InWinesDefaultPrefixIsFoundThroughItsOwnHome) {
    testing::TempFolder temp;
    // A HOME of its own, neither the user database's nor this test's.
    const auto home = temp.path() / "elsewhere";
    const auto folder = home / ".wine" / "drive_c" / "Riot Games" / "League of Legends";
    // No answers are scripted, as this test looks for the client but never polls it.
    std::ofstream(temp.path() / "script.json") << R"({})";
    testing::StandaloneFakeLeague fake(CORVANTIS_FAKE_LEAGUE_CLIENT,
                                       {"--folder", folder.string(), "--wine-home", home.string(),
                                        "--script", (temp.path() / "script.json").string()},
                                       folder);
    expect_looks_like_wine(fake.pid(), folder, false);
    // The closing NUL is part of the search, so a longer path that merely begins with this home
    // does not match.
    EXPECT_NE(testing::file_text(fs::path("/proc") / std::to_string(fake.pid()) / "environ")
                  .find("HOME=" + home.string() + std::string(1, '\0')),
              std::string::npos);

    auto system = system_process_list();
    EXPECT_EQ(system->executable_path(fake.pid()), folder / "LeagueClientUx.exe");
    testing::ChosenProcesses processes({fake.pid()});
    // Discovery is given this one pid, which ties the lockfile found to the fake started above.
    EXPECT_EQ(discover_lockfile(processes), folder / "lockfile");
}

}  // namespace
}  // namespace corvantis::league

#endif
