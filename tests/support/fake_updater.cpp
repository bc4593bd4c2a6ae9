/*
 * Hands out updaters that play back a script kept in one FakeUpdates and count what is asked of
 * them. A test sets the answers, passes on factory() and reads the counters afterwards. Updaters
 * and factory refer back to the FakeUpdates, which therefore has to outlive them. One mutex guards
 * the script and the record, and one condition variable serves both a test waiting for a download
 * to start and a download waiting to be released.
 */
#include "support/fake_updater.hpp"

namespace corvantis::testing {

class FakeUpdates::Scripted final : public shell::Updater {
public:
    explicit Scripted(FakeUpdates& owner) : owner_(owner) {}

    Result<std::optional<shell::UpdateOffer>> check() override {
        std::lock_guard lock(owner_.mutex_);
        ++owner_.checks_;
        if (owner_.checks_script_.empty()) {
            return corvantis::fail("nothing scripted");
        }
        // Each answer is used up by one check, whichever updater asks, so the order is shared
        // among all of them.
        auto answer = std::move(owner_.checks_script_.front());
        owner_.checks_script_.pop_front();
        return answer;
    }

    Result<shell::UpdatePackage> download(
        const shell::UpdateOffer& offer,
        const std::function<void(std::size_t, std::optional<std::uint64_t>)>& on_chunk) override {
        std::vector<std::size_t> chunks;
        std::optional<std::uint64_t> total;
        bool fails = false;
        std::function<void()> during;
        {
            std::unique_lock lock(owner_.mutex_);
            ++owner_.downloads_;
            owner_.download_timeouts_.push_back(offer.timeout);
            owner_.download_started_ = true;
            owner_.changed_.notify_all();
            // Waiting gives up the mutex, so the test can still change the script. The plan is
            // copied only afterwards: a set_download() made during the hold counts for this
            // download.
            owner_.changed_.wait(lock, [&] { return !owner_.hold_; });
            chunks = owner_.chunks_;
            total = owner_.total_;
            fails = owner_.download_fails_;
            during = owner_.during_download_;
        }
        // Runs unlocked, so the callbacks may use the FakeUpdates. Chunks {100, 50} with total 200
        // report 100 and then 50, each with 200: lengths per chunk, not a running sum.
        for (std::size_t chunk : chunks) {
            on_chunk(chunk, total);
        }
        if (during) {
            during();
        }
        // A scripted failure comes last, after all chunks and the extra work have been seen.
        if (fails) {
            return corvantis::fail("scripted download failure");
        }
        return shell::UpdatePackage();
    }

    Status install(const shell::UpdateOffer&, shell::UpdatePackage&) override {
        std::lock_guard lock(owner_.mutex_);
        ++owner_.installs_;
        return owner_.install_outcome_;
    }

private:
    FakeUpdates& owner_;
};

std::function<Result<std::unique_ptr<shell::Updater>>(std::chrono::seconds)>
FakeUpdates::factory() {
    return [this](std::chrono::seconds) -> Result<std::unique_ptr<shell::Updater>> {
        std::lock_guard lock(mutex_);
        ++builds_;
        return std::make_unique<Scripted>(*this);
    };
}

void FakeUpdates::next_check(CheckAnswer answer) {
    std::lock_guard lock(mutex_);
    checks_script_.push_back(std::move(answer));
}

void FakeUpdates::set_download(std::vector<std::size_t> chunks, std::optional<std::uint64_t> total,
                               bool fails) {
    std::lock_guard lock(mutex_);
    chunks_ = std::move(chunks);
    total_ = total;
    download_fails_ = fails;
}

void FakeUpdates::during_download(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    during_download_ = std::move(work);
}

void FakeUpdates::hold_downloads() {
    std::lock_guard lock(mutex_);
    hold_ = true;
}

void FakeUpdates::release_downloads() {
    std::lock_guard lock(mutex_);
    hold_ = false;
    changed_.notify_all();
}

// Returns false if the limit passes first. The flag stays set after the first download, so later
// calls return at once.
bool FakeUpdates::wait_download_started(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return download_started_; });
}

void FakeUpdates::set_install(Status outcome) {
    std::lock_guard lock(mutex_);
    install_outcome_ = std::move(outcome);
}

std::size_t FakeUpdates::builds() const {
    std::lock_guard lock(mutex_);
    return builds_;
}

std::size_t FakeUpdates::checks() const {
    std::lock_guard lock(mutex_);
    return checks_;
}

// Counted at the start, so held and failed downloads are included.
std::size_t FakeUpdates::downloads() const {
    std::lock_guard lock(mutex_);
    return downloads_;
}

std::size_t FakeUpdates::installs() const {
    std::lock_guard lock(mutex_);
    return installs_;
}

std::vector<std::chrono::seconds> FakeUpdates::download_timeouts() const {
    std::lock_guard lock(mutex_);
    return download_timeouts_;
}

}  // namespace corvantis::testing
