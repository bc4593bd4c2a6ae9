/*
 * Builds a fake /proc tree in a temporary folder for each case, points proc_process_list at it and
 * checks which lockfile discover_lockfile settles on. Cases are plain data with "@" where the
 * folder's path belongs, because that path is known only once the folder exists; make_tree fills
 * it in while writing the processes, files and drive links. The reader also gets a function from a
 * user id to a home folder, so the tests decide what the user database would say. The second test
 * skips discovery and asks the process table itself for names and paths.
 */
#include "league/process_list.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "league/discovery.hpp"
#include "support/fake_league_process.hpp"

namespace corvantis::league {
namespace {

namespace fs = std::filesystem;

// One process of a fake /proc tree. Empty texts leave the file out; environ may also be a
// folder, which cannot be read.
struct FakeProc {
    std::uint32_t pid;
    // The kernel keeps 15 bytes of a process name, so LeagueClientUx.exe shows as
    // "LeagueClientUx." and LeagueClient.exe as "LeagueClient.ex".
    std::string comm;
    std::string exe;  // the link's target; relative to the test's folder
    std::string cmdline;
    // No value leaves the file out, while an empty text would still write an empty file.
    // environ_unreadable wins over both.
    std::optional<std::string> environ;
    bool environ_unreadable = false;
};

// What lies on disk beside the tree: prefixes with their drive links and folders.
struct Disk {
    // "@" is filled in for the target but not for the link's own path. A relative target counts
    // from the folder that holds the link.
    std::vector<std::pair<std::string, std::string>> links;  // link (in the folder) -> target
    std::vector<std::string> files;                          // files made, folders with them
};

struct ProcessCase {
    const char* name;
    std::vector<FakeProc> processes;
    Disk disk;
    std::optional<std::string> expected;  // the lockfile found, relative to the test's folder
};

// Ends each part with a NUL, the last one too, as /proc does in cmdline and environ: {"a", "b"}
// gives the four bytes a, NUL, b, NUL. An empty part adds a lone NUL.
std::string nul_joined(std::initializer_list<std::string> parts) {
    std::string text;
    for (const auto& part : parts) {
        text += part;
        text += '\0';
    }
    return text;
}

// The stream is a temporary, so it is flushed and closed before the function returns and the
// reader under test sees the whole text.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Builds the tree; "@" in any text stands for the test's folder.
fs::path make_tree(const fs::path& base, const ProcessCase& c) {
    // The search starts over from the front after each replacement, so the folder's own path must
    // hold no "@".
    const auto here = [&](std::string text) {
        for (auto at = text.find('@'); at != std::string::npos; at = text.find('@')) {
            text.replace(at, 1, base.string());
        }
        return text;
    };
    const auto proc = base / "proc";
    fs::create_directories(proc / "self");  // not a process: never listed
    for (const auto& p : c.processes) {
        const auto folder = proc / std::to_string(p.pid);
        fs::create_directories(folder);
        // Written for each process, even with an empty comm, and with the newline the kernel puts
        // after the name.
        write(folder / "comm", p.comm + "\n");
        if (!p.exe.empty()) {
            // The link may dangle: no case creates wine_loader on disk, so its target can be read
            // but not opened.
            fs::create_symlink(here(p.exe), folder / "exe");
        }
        if (!p.cmdline.empty()) {
            write(folder / "cmdline", here(p.cmdline));
        }
        if (p.environ_unreadable) {
            // Reading a folder as a file fails even for root, whom permission bits would not stop.
            fs::create_directories(folder / "environ");
        } else if (p.environ) {
            write(folder / "environ", here(*p.environ));
        }
    }
    for (const auto& file : c.disk.files) {
        // The files are empty, so the cases rest on where a lockfile lies and not on what it says.
        write(base / here(file), "");
    }
    for (const auto& [link, target] : c.disk.links) {
        fs::create_directories((base / link).parent_path());
        fs::create_symlink(here(target), base / link);
    }
    return proc;
}

// Wine's binary as Debian's wine 8.0 runs a program; argv is the Windows path, the arguments,
// then the empty rest of what Wine rewrote in place.
const std::string wine_loader = "@/usr/lib/wine/wine64";
const std::string riot_path = R"(C:\Riot Games\League of Legends\LeagueClientUx.exe)";

// A Wine process's exe link names the loader, so the client can be recognised only by argv0.
// Passing no environment leaves environ out of the tree.
FakeProc wine(std::uint32_t pid, std::string argv0, std::optional<std::string> environment) {
    return FakeProc{pid, "LeagueClientUx.", wine_loader,
                    nul_joined({argv0, "--locale=en_US", "", "", "", "", ""}),
                    std::move(environment)};
}

// The drive link is relative to dosdevices: for "pfx", pfx/dosdevices/c: points to ../drive_c,
// which is pfx/drive_c.
Disk prefix_with_client(std::string prefix, std::string folder = "Riot Games/League of Legends") {
    return Disk{{{prefix + "/dosdevices/c:", "../drive_c"}},
                {prefix + "/drive_c/" + folder + "/LeagueClientUx.exe",
                 prefix + "/drive_c/" + folder + "/lockfile"}};
}

TEST(ProcFsProcessList, FindsNativeAndWineClientsInAProcTree) {
    // HOME is set as well, so a client found in pfx shows that WINEPREFIX goes before .wine in
    // HOME.
    const std::string in_pfx = nul_joined({"HOME=@/home", "WINEPREFIX=@/pfx"});
    const std::string pfx_lockfile = "pfx/drive_c/Riot Games/League of Legends/lockfile";
    // Several cases put a lockfile within reach and still expect none. In "a path leaving the
    // drive", pfx/drive_c/../../League is the League folder beside pfx, where both client and
    // lockfile exist. With an unreadable environ the client in home/.wine must not be guessed at.
    // The last case has two processes leading to one folder, which must still give one lockfile.
    const ProcessCase cases[] = {
        {"a native process, named by its exe link",
         {{10, "LeagueClientUx.", "@/League/LeagueClientUx.exe", nul_joined({"x"}), {}}},
         {{}, {"League/LeagueClientUx.exe", "League/lockfile"}},
         "League/lockfile"},
        {"a Wine process with WINEPREFIX",
         {wine(11, riot_path, in_pfx)},
         prefix_with_client("pfx"),
         pfx_lockfile},
        {"a Wine process without WINEPREFIX uses .wine in its own HOME",
         {wine(12, riot_path, nul_joined({"LANG=C", "HOME=@/elsewhere"}))},
         prefix_with_client("elsewhere/.wine"),
         "elsewhere/.wine/drive_c/Riot Games/League of Legends/lockfile"},
        {"its own HOME wins over its user's home",
         {wine(12, riot_path, nul_joined({"HOME=@/elsewhere"}))},
         prefix_with_client("home/.wine"),
         {}},
        {"without HOME in its environment, its user's home",
         {wine(12, riot_path, nul_joined({"HOMEPATH=@/elsewhere", "LANG=C"}))},
         prefix_with_client("home/.wine"),
         "home/.wine/drive_c/Riot Games/League of Legends/lockfile"},
        {"a relative HOME counts as none",
         {wine(12, riot_path, nul_joined({"HOME=elsewhere"}))},
         prefix_with_client("home/.wine"),
         "home/.wine/drive_c/Riot Games/League of Legends/lockfile"},
        {"drive D through its own link",
         {wine(13, R"(D:\Games\Riot\LeagueClient.exe)", in_pfx)},
         {{{"pfx/dosdevices/d:", "@/mnt/games"}},
          {"mnt/games/Games/Riot/LeagueClient.exe", "mnt/games/Games/Riot/lockfile"}},
         "mnt/games/Games/Riot/lockfile"},
        {"folders in other letter case on disk",
         {wine(14, riot_path, in_pfx)},
         prefix_with_client("pfx", "riot games/league of legends"),
         "pfx/drive_c/riot games/league of legends/lockfile"},
        {"forward slashes and a drive letter in lower case",
         {wine(15, "c:/Riot Games/League of Legends/LeagueClientUx.exe", in_pfx)},
         prefix_with_client("pfx"),
         pfx_lockfile},
        {"no dosdevices link for the drive",
         {wine(16, riot_path, in_pfx)},
         Disk{{}, {"pfx/drive_c/Riot Games/League of Legends/lockfile"}},
         {}},
        {"an environ that cannot be read",
         {FakeProc{17, "LeagueClientUx.", wine_loader, nul_joined({riot_path}), {}, true}},
         prefix_with_client("home/.wine"),
         {}},
        {"a process without details is skipped",
         {FakeProc{18, "LeagueClientUx.", "", "", {}}, wine(19, riot_path, in_pfx)},
         prefix_with_client("pfx"),
         pfx_lockfile},
        {"a comm that cannot be a client's is not read further",
         {FakeProc{20, "wine64-preload", wine_loader, nul_joined({riot_path}), in_pfx}},
         prefix_with_client("pfx"),
         {}},
        {"argv[0] of another program under Wine",
         {FakeProc{21, "LeagueClientUx.", wine_loader,
                   nul_joined({R"(C:\Riot Games\League of Legends\LeagueClientUxRender.exe)"}),
                   in_pfx}},
         prefix_with_client("pfx"),
         {}},
        {"a path leaving the drive",
         {wine(22, R"(C:\..\..\League\LeagueClientUx.exe)", in_pfx)},
         Disk{{{"pfx/dosdevices/c:", "../drive_c"}},
              {"pfx/drive_c/placeholder", "League/LeagueClientUx.exe", "League/lockfile"}},
         {}},
        {"a native and a Wine process from one folder",
         {{23,
           "LeagueClient.ex",
           "@/pfx/drive_c/Riot Games/League of Legends/LeagueClient.exe",
           nul_joined({"x"}),
           {}},
          wine(24, riot_path, in_pfx)},
         prefix_with_client("pfx"),
         pfx_lockfile},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so no process or prefix carries over to the next.
        testing::TempFolder base;
        const auto proc = make_tree(base.path(), c);
        const auto home = base.path() / "home";
        // The tree belongs to the user running the test, so that uid gets a home and any other
        // gets none.
        auto table = proc_process_list(proc, [&](uid_t uid) -> std::optional<fs::path> {
            return uid == ::getuid() ? std::optional(home) : std::nullopt;
        });
        std::optional<fs::path> expected;
        if (c.expected) {
            expected = base.path() / *c.expected;
        }
        // Paths compare component by component, so a lockfile given as pfx/dosdevices/c:/... would
        // not match: the drive link has to be resolved in the result.
        EXPECT_EQ(discover_lockfile(*table), expected) << c.name;
    }
}

TEST(ProcFsProcessList, NamesAWineProcessByTheLastComponentOfItsWindowsPath) {
    testing::TempFolder base;
    // make_tree reads the processes and the disk, so the name and the expected lockfile stay
    // empty.
    const ProcessCase c{"",
                        {wine(31, riot_path, nul_joined({"WINEPREFIX=@/pfx"})),
                         FakeProc{32, "bash", "@/bin/bash", nul_joined({"bash"}), {}}},
                        prefix_with_client("pfx"),
                        {}};
    auto table = proc_process_list(make_tree(base.path(), c), [](uid_t) { return std::nullopt; });

    auto entries = table->snapshot();
    // Folder listings come in no fixed order; sorting by pid puts 31 first and 32 second.
    std::ranges::sort(entries, {}, &ProcessEntry::pid);
    ASSERT_EQ(entries.size(), 2u);
    // The full name has to come from argv[0], since comm is cut to 15 bytes and the exe link says
    // wine64.
    EXPECT_EQ(entries[0].name, "LeagueClientUx.exe");
    EXPECT_EQ(entries[1].name, "bash");
    EXPECT_EQ(table->executable_path(31),
              base.path() / "pfx/drive_c/Riot Games/League of Legends/LeagueClientUx.exe");
    EXPECT_EQ(table->executable_path(99), std::nullopt) << "no such process";
}

}  // namespace
}  // namespace corvantis::league
