#include "support/pending_waiters.hpp"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace corvantis::support {

namespace detail {

// Shared with every listed wait, so that one destroyed after its context still finds it.
struct WaiterBook {
    std::mutex mutex;
    bool open = true;
    std::unordered_map<const PendingWait*, std::weak_ptr<PendingWait>> waits;
};

}  // namespace detail

PendingWait::~PendingWait() {
    if (book_) {
        std::lock_guard lock(book_->mutex);
        book_->waits.erase(this);
    }
}

PendingWaiters::PendingWaiters(asio::execution_context& context)
    : asio::execution_context::service(context), book_(std::make_shared<detail::WaiterBook>()) {}

void PendingWaiters::add(const std::shared_ptr<PendingWait>& wait) {
    {
        std::lock_guard lock(book_->mutex);
        if (book_->open) {
            wait->book_ = book_;
            book_->waits.emplace(wait.get(), wait);
            return;
        }
    }
    wait->close();
}

void PendingWaiters::shutdown() {
    std::vector<std::shared_ptr<PendingWait>> pending;
    {
        std::lock_guard lock(book_->mutex);
        book_->open = false;
        for (const auto& [key, wait] : book_->waits) {
            if (auto alive = wait.lock()) {
                pending.push_back(std::move(alive));
            }
        }
    }
    // Outside the book's lock: a wait dropped here removes itself from it.
    for (const auto& wait : pending) {
        wait->close();
    }
}

}  // namespace corvantis::support
