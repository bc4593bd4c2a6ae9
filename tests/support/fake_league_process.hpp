#pragma once

// Real processes for discovery tests: a copy of a small system binary, run under the League
// client's executable name from a folder of the test's choosing.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "league/process_list.hpp"

namespace corvantis::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The bytes of a file, or "" when it cannot be read.
std::string file_text(const std::filesystem::path& path);

// Copies `sleep` to `folder`/`name` (a copy, not a link: the name the system reports is the
// executable's own) and runs it until destroyed. Throws when it cannot start.
class FakeProcess {
public:
    FakeProcess(const std::filesystem::path& folder, const std::string& name);
    FakeProcess(const FakeProcess&) = delete;
    FakeProcess& operator=(const FakeProcess&) = delete;
    ~FakeProcess();

    std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }
    const std::filesystem::path& executable() const { return executable_; }
    // Ends the process now and reaps it.
    void stop();

private:
    std::filesystem::path executable_;
    pid_t pid_ = -1;
};

// The standalone fake League client (tests/fakes) run as a process of its own with these
// arguments, writing its lockfile to `folder`. Waits for the lockfile; throws when it does not
// come. Killed with the test.
class StandaloneFakeLeague {
public:
    StandaloneFakeLeague(const std::filesystem::path& program, std::vector<std::string> arguments,
                         std::filesystem::path folder);
    StandaloneFakeLeague(const StandaloneFakeLeague&) = delete;
    StandaloneFakeLeague& operator=(const StandaloneFakeLeague&) = delete;
    ~StandaloneFakeLeague();

    std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }
    // Ends it as the user would (SIGTERM) and waits: the lockfile goes with it.
    void stop();

private:
    pid_t pid_ = -1;
};

// The system's process table seen through a filter: only the processes a test started, so
// that other tests' fakes running at the same time never count. Counts the questions asked.
class ChosenProcesses final : public league::ProcessList {
public:
    explicit ChosenProcesses(std::set<std::uint32_t> pids);

    std::vector<league::ProcessEntry> snapshot() override;
    std::optional<std::filesystem::path> executable_path(std::uint32_t pid) override;

    // Changes what the filter lets through; call it between discoveries, not during one.
    void allow(std::uint32_t pid);
    void forbid(std::uint32_t pid);
    int snapshots() const { return snapshots_; }
    int path_queries() const { return path_queries_; }

private:
    std::shared_ptr<league::ProcessList> system_ = league::system_process_list();
    std::set<std::uint32_t> pids_;
    std::atomic<int> snapshots_{0};
    std::atomic<int> path_queries_{0};
};

}  // namespace corvantis::testing
