#pragma once

// The fake League client run the way Wine runs a Windows program, as far as the system shows
// it (Debian's wine 8.0):
// - /proc/<pid>/exe is Wine's own binary, "wine64" (no preloader): here a copy of the fake in
//   <prefix>-runner/bin;
// - comm is the Windows program's file name, cut to 15 bytes;
// - argv is the Windows path, the arguments, then a run of empty arguments;
// - WINEPREFIX is in the environment only when the user set it; otherwise the prefix is
//   HOME/.wine of the process's own environment;
// - the program's own process id, as in its lockfile, is a Windows one;
// - beside it run wineserver64 (a binary of its own) and services.exe, winedevice.exe,
//   plugplay.exe, svchost.exe and rpcss.exe (each Wine's binary with its Windows path in argv
//   and its name in comm). Here they end with the client.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace corvantis::fakes {

struct WineRun {
    std::filesystem::path prefix;
    // False: Wine's default prefix, found through HOME (prefix is HOME/.wine).
    bool prefix_in_environment = true;
};

// Wine's binary as this fake places it for `prefix`.
std::filesystem::path wine_binary(const std::filesystem::path& prefix);

// True in the copy that Wine's binary runs for `prefix`.
bool is_wine_copy(const std::filesystem::path& prefix);

// Execs Wine's binary (a copy of this program) as Wine runs the Windows program `unix_exe`, a
// file inside the prefix's drive_c that is created when missing, with `arguments` after the
// Windows path. Returns only on failure.
int exec_under_wine(const WineRun& run, const std::filesystem::path& unix_exe,
                    const std::vector<std::string>& arguments);

// First thing in main: when this process is one of Wine's companions, it names itself and waits
// for its end; it never returns then.
void be_companion_if_one(int argc, char** argv);

// In the running client: takes the Windows program's name as comm and starts the companions,
// which end with this process.
void act_as_wine_client(const std::filesystem::path& prefix, const std::string& name);

// A Windows process id (a multiple of 4) that is not this process's own.
std::uint32_t windows_pid();

// The arguments as given, without the run of empty ones that Wine leaves after them.
std::vector<std::string> without_trailing_empty(int argc, char** argv);

}  // namespace corvantis::fakes
