/*
 * Makes a copy of the running program pass for a Windows program under Wine, in three stages
 * joined by exec. exec_under_wine lays out the prefix, copies the program twice under Wine's names
 * and execs the first copy. That copy starts in main again, where act_as_wine_client forks the
 * companions, which exec the copies in turn. be_companion_if_one then catches them by binary name
 * or argv[0], so it has to run before the client's own work. A pipe tells the client when the
 * companions carry their final names.
 */
#include "fake_wine.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>

namespace corvantis::fakes {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view server_name = "wineserver64";
constexpr std::array<std::string_view, 5> service_names = {
    "services.exe", "winedevice.exe", "plugplay.exe", "svchost.exe", "rpcss.exe"};
// Wine rewrites its argv in place; what is left of the original shows as empty arguments.
constexpr int empty_arguments = 40;

// A sibling of the prefix: /home/u/.wine gives /home/u/.wine-runner/bin. The prefix must not end
// in a slash, because filename() would then be empty.
fs::path runner_bin(const fs::path& prefix) {
    return prefix.parent_path() / (prefix.filename().string() + "-runner") / "bin";
}

std::string service_path(std::string_view name) {
    return "C:\\windows\\system32\\" + std::string(name);
}

// Through a rename: the old copy may still be running (a companion that is about to end).
void copy_self(const fs::path& to) {
    fs::create_directories(to.parent_path());
    // The process id keeps two processes from writing the same temporary file, and staying in the
    // target's folder keeps the rename within one file system.
    const auto fresh = to.string() + ".new-" + std::to_string(::getpid());
    fs::copy_file("/proc/self/exe", fresh, fs::copy_options::overwrite_existing);
    fs::permissions(fresh, fs::perms::owner_all);
    fs::rename(fresh, to);
}

void set_comm(std::string_view name) {
    // The kernel holds 16 bytes with the closing null, hence 15. The copy also supplies that null,
    // which a string_view does not promise.
    const std::string cut(name.substr(0, 15));
    ::prctl(PR_SET_NAME, cut.c_str(), 0, 0, 0);
}

// The pointers lead into the given strings, so the vector must outlive the result and stay
// unchanged until execv.
std::vector<char*> argv_of(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    return argv;
}

// A companion tells it has named itself by writing one byte to this descriptor.
constexpr int ready_fd = 3;

// Forks one companion that runs `binary` with `arguments`, and dies with this process.
void start_companion(const fs::path& binary, std::vector<std::string> arguments, int ready) {
    // Built before the fork, so that the child allocates nothing and goes straight to system
    // calls.
    auto argv = argv_of(arguments);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent ended before the death signal was armed, no signal would come; the changed
        // parent id shows that. dup2 clears close-on-exec on a new descriptor but does nothing
        // when ready is already 3, so the flag is cleared explicitly.
        if (::getppid() != parent || ::dup2(ready, ready_fd) < 0 ||
            ::fcntl(ready_fd, F_SETFD, 0) != 0) {
            ::_exit(127);
        }
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
}

}  // namespace

fs::path wine_binary(const fs::path& prefix) {
    return runner_bin(prefix) / "wine64";
}

bool is_wine_copy(const fs::path& prefix) {
    std::error_code error;
    // Compares the files themselves, not their paths; a missing binary sets the error and gives
    // false.
    return fs::equivalent("/proc/self/exe", wine_binary(prefix), error);
}

int exec_under_wine(const WineRun& run, const fs::path& unix_exe,
                    const std::vector<std::string>& arguments) {
    const auto drive = run.prefix / "drive_c";
    fs::create_directories(unix_exe.parent_path());
    fs::create_directories(run.prefix / "dosdevices");
    // symlink_status looks at the link itself, so a dangling "c:" counts as present and is not
    // created twice.
    if (!fs::exists(fs::symlink_status(run.prefix / "dosdevices" / "c:"))) {
        fs::create_symlink("../drive_c", run.prefix / "dosdevices" / "c:");
    }
    // The Windows program's own file, which Wine reads and the system never runs.
    if (fs::is_symlink(unix_exe) || !fs::exists(unix_exe)) {
        std::error_code ignored;
        fs::remove(unix_exe, ignored);
        std::ofstream(unix_exe, std::ios::binary) << "MZ";
    }
    const auto binary = wine_binary(run.prefix);
    copy_self(binary);
    copy_self(runner_bin(run.prefix) / server_name);

    std::string windows_path = "C:";
    // drive_c/Games/a.exe becomes C:\Games\a.exe; a path outside drive_c would bring ".." parts
    // in.
    for (const auto& part : unix_exe.lexically_relative(drive)) {
        windows_path += "\\" + part.string();
    }
    std::vector<std::string> all{windows_path};
    all.insert(all.end(), arguments.begin(), arguments.end());
    all.insert(all.end(), empty_arguments, std::string());
    if (run.prefix_in_environment) {
        ::setenv("WINEPREFIX", run.prefix.c_str(), 1);
    } else {
        ::unsetenv("WINEPREFIX");
        ::setenv("HOME", run.prefix.parent_path().c_str(), 1);
    }
    auto argv = argv_of(all);
    ::execv(binary.c_str(), argv.data());
    std::perror("fake_league_client: exec");
    return 1;
}

void be_companion_if_one(int argc, char** argv) {
    if (argc < 1) {
        return;
    }
    std::error_code error;
    const auto exe = fs::read_symlink("/proc/self/exe", error).filename().string();
    std::string_view name;
    // The server has a binary of its own, while the services share wine64 with the client and
    // differ only in argv[0].
    if (exe == server_name) {
        name = server_name;
    } else {
        for (const auto service : service_names) {
            if (argv[0] == service_path(service)) {
                name = service;
            }
        }
    }
    if (name.empty()) {
        return;
    }
    // Exec has reset comm to the binary's file name, so the name must be set before the byte is
    // written.
    set_comm(name);
    const char named = 1;
    [[maybe_unused]] const auto written = ::write(ready_fd, &named, 1);
    ::close(ready_fd);
    for (;;) {
        ::pause();  // until SIGKILL, when the client ends
    }
}

// Call it from a thread that lives as long as the client, since Linux ties the death signal to the
// thread that forked.
void act_as_wine_client(const fs::path& prefix, const std::string& name) {
    set_comm(name);
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    const auto bin = runner_bin(prefix);
    start_companion(bin / server_name, {(bin / server_name).string()}, ready[1]);
    for (const auto service : service_names) {
        std::vector<std::string> arguments{service_path(service)};
        arguments.insert(arguments.end(), empty_arguments, std::string());
        start_companion(wine_binary(prefix), std::move(arguments), ready[1]);
    }
    ::close(ready[1]);
    // Until every companion has named itself (or ended): the system then shows them as Wine's.
    std::size_t named = 0;
    char byte = 0;
    // Expects six bytes, one for the server and five for the services. A read of 0 means no write
    // end is left open, so a companion that died early cannot block the client; this needs the
    // client's own write end closed first.
    for (ssize_t got = 0; named < 1 + service_names.size(); ++named) {
        do {
            got = ::read(ready[0], &byte, 1);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            break;
        }
    }
    ::close(ready[0]);
}

std::uint32_t windows_pid() {
    const auto own = static_cast<std::uint32_t>(::getpid());
    // Process 5000 gives 32 + 904 * 4 = 3648. Process 10912 gives 32 + 2720 * 4 = 10912, its own
    // id, and so returns 10916.
    std::uint32_t pid = 0x20 + (own % 0x1000) * 4;
    return pid == own ? pid + 4 : pid;
}

std::vector<std::string> without_trailing_empty(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    // Stops at the first argument, so an empty program name stays. Empty arguments between others
    // stay too, but a real empty one at the end is lost.
    while (arguments.size() > 1 && arguments.back().empty()) {
        arguments.pop_back();
    }
    return arguments;
}

}  // namespace corvantis::fakes
