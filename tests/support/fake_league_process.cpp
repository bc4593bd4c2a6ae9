/*
 * Starts and ends child processes for tests and narrows the system's process list to chosen pids.
 * FakeProcess returns from its constructor once the copied binary has been executed,
 * StandaloneFakeLeague once the lockfile exists. Both keep the child in pid_ and set it to -1
 * after reaping, so a second stop does nothing and cannot hit a reused pid. ChosenProcesses asks
 * the system list and lets through what is in pids_.
 */
#include "support/fake_league_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace corvantis::testing {

namespace {

std::filesystem::path sleep_binary() {
    for (const char* candidate : {"/usr/bin/sleep", "/bin/sleep"}) {
        if (std::filesystem::exists(candidate)) {
            return candidate;
        }
    }
    throw std::runtime_error("no sleep binary to copy");
}

}  // namespace

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvantis-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so pattern holds the real folder
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    // Resolves symbolic links, so paths built from this one can match the resolved paths that the
    // system reports for executables.
    path_ = std::filesystem::canonical(pattern);
}

TempFolder::~TempFolder() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    // For a file that could not be opened this only sets failbit on text, which leaves the result
    // empty.
    text << file.rdbuf();
    return text.str();
}

FakeProcess::FakeProcess(const std::filesystem::path& folder, const std::string& name)
    : executable_(folder / name) {
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(sleep_binary(), executable_,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(executable_, std::filesystem::perms::owner_all);
    // The argument strings are built before the fork, because the child must not allocate.
    std::string arg0 = name;
    std::string arg1 = "3600";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};

    // The pipe closes on exec: once the parent reads its end, /proc shows the copy.
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    const pid_t parent = ::getpid();
    // The death signal set in the child follows the thread that forks here, not the whole process,
    // so that thread has to outlive the fake.
    pid_ = ::fork();
    if (pid_ < 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    if (pid_ == 0) {
        // Only async-signal-safe calls here. The child dies with the test, and keeps none of
        // its output streams (a reader of the test's output would otherwise wait for it).
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no signal would ever come; a changed parent
        // pid reveals that.
        if (::getppid() != parent) {
            ::_exit(127);
        }
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(executable_.c_str(), argv);
        // Reached only when execv has returned, which means it failed. The byte tells the parent
        // so.
        const char failed = 1;
        [[maybe_unused]] auto written = ::write(ready[1], &failed, 1);
        ::_exit(127);
    }
    ::close(ready[1]);
    char status = 0;
    ssize_t got;
    do {
        // Returns 0 when exec closed the last write end, and 1 when the child reported a failure.
        // The parent closed its own write end above, or the end of file would never arrive.
        got = ::read(ready[0], &status, 1);
    } while (got < 0 && errno == EINTR);
    ::close(ready[0]);
    if (got != 0) {
        // A destructor does not run for a constructor that throws, so the child is reaped here.
        stop();
        throw std::runtime_error("could not run " + executable_.string());
    }
}

FakeProcess::~FakeProcess() {
    stop();
}

void FakeProcess::stop() {
    // This guard matters beyond repeated calls: kill with pid -1 would signal every process the
    // user may signal.
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

StandaloneFakeLeague::StandaloneFakeLeague(const std::filesystem::path& program,
                                           std::vector<std::string> arguments,
                                           std::filesystem::path folder) {
    std::string program_text = program.string();
    std::vector<char*> argv{program_text.data()};
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    const int spawned =
        posix_spawn(&pid_, program_text.c_str(), &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (spawned != 0) {
        pid_ = -1;
        throw std::system_error(spawned, std::generic_category(), "posix_spawn");
    }
    // The lockfile comes last, once the server listens.
    const auto lockfile = folder / "lockfile";
    // At most 300 waits of 50 ms, about 15 s. A lockfile left in the folder by an earlier run
    // would end the wait at once, so the folder must start without one.
    for (int i = 0; i < 300 && !std::filesystem::exists(lockfile); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!std::filesystem::exists(lockfile)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        throw std::runtime_error("the fake League client wrote no lockfile");
    }
}

StandaloneFakeLeague::~StandaloneFakeLeague() {
    // SIGKILL leaves the program no chance to clean up; use stop() when the test expects an
    // orderly end.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void StandaloneFakeLeague::stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    // Waits without a time limit, so it relies on the program ending on SIGTERM.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

ChosenProcesses::ChosenProcesses(std::set<std::uint32_t> pids) : pids_(std::move(pids)) {}

std::vector<league::ProcessEntry> ChosenProcesses::snapshot() {
    ++snapshots_;
    std::vector<league::ProcessEntry> chosen;
    for (auto& entry : system_->snapshot()) {
        if (pids_.contains(entry.pid)) {
            chosen.push_back(std::move(entry));
        }
    }
    return chosen;
}

std::optional<std::filesystem::path> ChosenProcesses::executable_path(std::uint32_t pid) {
    // Counted before the filter, so questions about pids that are held back count too.
    ++path_queries_;
    if (!pids_.contains(pid)) {
        return std::nullopt;
    }
    return system_->executable_path(pid);
}

void ChosenProcesses::allow(std::uint32_t pid) {
    // pids_ has no lock, unlike the atomic counters, so it must not change while another thread is
    // asking.
    pids_.insert(pid);
}

void ChosenProcesses::forbid(std::uint32_t pid) {
    pids_.erase(pid);
}

}  // namespace corvantis::testing
