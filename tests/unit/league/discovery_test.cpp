/*
 * Follows discover_lockfile from the process table to a lockfile path, using fake processes
 * started in temporary folders. It takes one snapshot, keeps the entries with a client's name,
 * asks for their executable paths and looks for a lockfile beside each. A path comes back only
 * when the candidates agree on exactly one. The last test checks the system's own process list,
 * which has to supply the names and paths this relies on.
 */
#include "league/discovery.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_league_process.hpp"

namespace corvantis::league {
namespace {

// What stands at the lockfile's path. The two link kinds tell apart a check that follows links,
// which is wanted, from one that only looks at the entry itself.
enum class Lock { none, file, folder, link_to_file, dangling_link };

struct Install {
    std::string folder;
    std::string exe;
    Lock lock = Lock::file;
};

struct Case {
    const char* name;
    std::vector<Install> installs;
    // Relative to the case's temporary folder, which isn't known until the case runs. Empty means
    // that no lockfile may be reported.
    std::optional<std::string> expected_folder;
};

void make_lock(const std::filesystem::path& folder, Lock lock) {
    std::filesystem::create_directories(folder);
    const auto path = folder / "lockfile";
    // Two processes may share a folder, and the second call must leave the first one's lockfile
    // alone. symlink_status doesn't follow links, so a dangling link counts as present too; a
    // plain exists() would miss it, and creating the link again would throw.
    if (std::filesystem::exists(std::filesystem::symlink_status(path))) {
        return;
    }
    switch (lock) {
        case Lock::none:
            break;
        case Lock::file:
            std::ofstream(path) << "LeagueClient:1:2:p:https";
            break;
        case Lock::folder:
            std::filesystem::create_directory(path);
            break;
        case Lock::link_to_file:
            std::ofstream(folder / "real-lockfile") << "LeagueClient:1:2:p:https";
            std::filesystem::create_symlink(folder / "real-lockfile", path);
            break;
        case Lock::dangling_link:
            std::filesystem::create_symlink(folder / "gone", path);
            break;
    }
}

// Names match as a whole and without regard to letter case, so "LeagueClientUx.exe2" is no client
// but "leagueclientux.EXE" is. Two processes in folder "a" yield one path and succeed; lockfiles
// in both "a" and "b" are ambiguous and yield none.
TEST(DiscoverLockfile, FindsTheOneLockfileBesideARunningClient) {
    const Case cases[] = {
        {"one client", {{"a", "LeagueClientUx.exe"}}, "a"},
        {"both processes from one folder",
         {{"a", "LeagueClient.exe"}, {"a", "LeagueClientUx.exe"}},
         "a"},
        {"two installations", {{"a", "LeagueClientUx.exe"}, {"b", "LeagueClientUx.exe"}}, {}},
        {"name in other letter case", {{"a", "leagueclientux.EXE"}}, "a"},
        {"longer name", {{"a", "LeagueClientUx.exe2"}}, {}},
        {"other program beside it", {{"a", "LeagueClientUxRender.exe"}}, {}},
        {"a folder named lockfile", {{"a", "LeagueClientUx.exe", Lock::folder}}, {}},
        {"no lockfile beside one with",
         {{"a", "LeagueClientUx.exe", Lock::none}, {"b", "LeagueClient.exe"}},
         "b"},
        {"lockfile is a link to a file", {{"a", "LeagueClient.exe", Lock::link_to_file}}, "a"},
        {"lockfile is a dangling link", {{"a", "LeagueClient.exe", Lock::dangling_link}}, {}},
    };
    for (const auto& c : cases) {
        testing::TempFolder root;
        // Keeps every process alive until discovery has run.
        std::vector<std::unique_ptr<testing::FakeProcess>> processes;
        // Starts empty and is given only this case's processes, so others on the machine can't
        // affect the result.
        testing::ChosenProcesses table({});
        for (const auto& install : c.installs) {
            make_lock(root.path() / install.folder, install.lock);
            processes.push_back(
                std::make_unique<testing::FakeProcess>(root.path() / install.folder, install.exe));
            table.allow(processes.back()->pid());
        }
        std::optional<std::filesystem::path> expected;
        if (c.expected_folder) {
            expected = root.path() / *c.expected_folder / "lockfile";
        }
        EXPECT_EQ(discover_lockfile(table), expected) << c.name;
    }
}

// A lockfile does lie beside the other program, so finding nothing rests on the name alone. Names
// are checked before paths are asked for, hence one snapshot and no path query.
TEST(DiscoverLockfile, WithNoClientRunningAsksForNoExecutablePath) {
    testing::TempFolder root;
    make_lock(root.path(), Lock::file);
    testing::FakeProcess other(root.path(), "notepad.exe");
    testing::ChosenProcesses table({other.pid()});

    EXPECT_EQ(discover_lockfile(table), std::nullopt);
    EXPECT_EQ(table.snapshots(), 1);
    EXPECT_EQ(table.path_queries(), 0);
}

TEST(DiscoverLockfile, SkipsAClientThatEndedAfterTheSnapshot) {
    testing::TempFolder root;
    make_lock(root.path() / "a", Lock::file);
    make_lock(root.path() / "b", Lock::file);
    testing::FakeProcess gone(root.path() / "a", "LeagueClientUx.exe");
    testing::FakeProcess stays(root.path() / "b", "LeagueClientUx.exe");

    // The table lists both, but the first one ends before its path is asked for.
    struct EndsBetween final : ProcessList {
        testing::ChosenProcesses inner;
        testing::FakeProcess& victim;
        EndsBetween(std::set<std::uint32_t> pids, testing::FakeProcess& v)
            : inner(std::move(pids)), victim(v) {}
        std::vector<ProcessEntry> snapshot() override {
            auto entries = inner.snapshot();
            // The order matters: the entries are copied while the process still runs, then it
            // ends, so the caller holds a pid that is no longer valid.
            victim.stop();
            return entries;
        }
        std::optional<std::filesystem::path> executable_path(std::uint32_t pid) override {
            return inner.executable_path(pid);
        }
    } table({gone.pid(), stays.pid()}, gone);

    // Had the ended process still counted, there would be two lockfiles and the result would be
    // empty. Getting "b" shows that it was skipped and the search went on.
    EXPECT_EQ(discover_lockfile(table), root.path() / "b" / "lockfile");
}

TEST(SystemProcessList, NamesAProcessByItsWholeExecutableName) {
    testing::TempFolder root;
    testing::FakeProcess client(root.path(), "LeagueClientUx.exe");
    auto system = system_process_list();

    const auto table = system->snapshot();
    const auto found = std::ranges::find(table, client.pid(), &ProcessEntry::pid);
    // The next line dereferences found, so the test must stop here if the process isn't listed.
    ASSERT_NE(found, table.end());
    EXPECT_EQ(found->name, "LeagueClientUx.exe");  // the kernel's comm would cut it to 15
    EXPECT_EQ(system->executable_path(client.pid()), client.executable());
    client.stop();
    // Asking about an ended process is an ordinary case that gives no path; discovery depends on
    // this to skip it.
    EXPECT_EQ(system->executable_path(client.pid()), std::nullopt);
}

}  // namespace
}  // namespace corvantis::league
