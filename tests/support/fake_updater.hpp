#pragma once

// A scripted update facility for the command tests: every updater built from it shares one
// script and one record of what was asked. Safe from any thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "shell/shell.hpp"

namespace corvantis::testing {

class FakeUpdates {
public:
    using CheckAnswer = Result<std::optional<shell::UpdateOffer>>;

    // The factory to hand to FakeShell::set_updater_factory.
    std::function<Result<std::unique_ptr<shell::Updater>>(std::chrono::seconds)> factory();

    // Answers of the next checks, in order; a check with nothing scripted fails.
    void next_check(CheckAnswer answer);
    // The package arrives in chunks of these lengths, with this total (none: not stated).
    void set_download(std::vector<std::size_t> chunks, std::optional<std::uint64_t> total,
                      bool fails = false);
    // Runs on the downloading thread after the last chunk.
    void during_download(std::function<void()> work);
    // Downloads wait, once started, until release_downloads().
    void hold_downloads();
    void release_downloads();
    bool wait_download_started(std::chrono::milliseconds limit = std::chrono::seconds(10));
    void set_install(Status outcome);

    std::size_t builds() const;
    std::size_t checks() const;
    std::size_t downloads() const;
    std::size_t installs() const;
    std::vector<std::chrono::seconds> download_timeouts() const;

private:
    class Scripted;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<CheckAnswer> checks_script_;
    std::vector<std::size_t> chunks_;
    std::optional<std::uint64_t> total_;
    bool download_fails_ = false;
    std::function<void()> during_download_;
    bool hold_ = false;
    bool download_started_ = false;
    Status install_outcome_;
    std::size_t builds_ = 0;
    std::size_t checks_ = 0;
    std::size_t downloads_ = 0;
    std::size_t installs_ = 0;
    std::vector<std::chrono::seconds> download_timeouts_;
};

}  // namespace corvantis::testing
