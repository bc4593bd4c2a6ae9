#include "support/http_engine.hpp"

#include <limits>

namespace corvantis::support::detail {

HttpEngine::HttpEngine(HttpSettings settings, std::shared_ptr<const TlsTrust> trust,
                       curl_multi_ptr multi)
    : settings_(std::move(settings)),
      trust_(std::move(trust)),
      share_(curl_share_init()),
      multi_(std::move(multi)) {
    if (share_ &&
        (curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &lock_share) != CURLSHE_OK ||
         curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &unlock_share) != CURLSHE_OK ||
         curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this) != CURLSHE_OK ||
         curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) !=
             CURLSHE_OK)) {
        share_.reset();
    }
    thread_ = std::thread([this] { run(); });
}

void HttpEngine::lock_share(CURL*, curl_lock_data data, curl_lock_access, void* engine) {
    static_cast<HttpEngine*>(engine)->share_mutexes_.at(static_cast<std::size_t>(data)).lock();
}

void HttpEngine::unlock_share(CURL*, curl_lock_data data, void* engine) {
    static_cast<HttpEngine*>(engine)->share_mutexes_.at(static_cast<std::size_t>(data)).unlock();
}

HttpEngine::~HttpEngine() {
    stopping_ = true;
    curl_multi_wakeup(multi_.get());
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();  // cannot join itself; run() ends on its own
    } else {
        thread_.join();
    }
}

curl_easy_ptr HttpEngine::take_handle() {
    {
        std::lock_guard lock(idle_handles_mutex_);
        if (!idle_handles_.empty()) {
            curl_easy_ptr handle = std::move(idle_handles_.back());
            idle_handles_.pop_back();
            return handle;
        }
    }
    return curl_easy_ptr(curl_easy_init());
}

void HttpEngine::give_back(curl_easy_ptr handle) {
    // A few cover the transfers a client runs at once; more would only hold memory.
    constexpr std::size_t kIdleHandles = 4;
    curl_easy_reset(handle.get());
    std::lock_guard lock(idle_handles_mutex_);
    if (idle_handles_.size() < kIdleHandles) {
        idle_handles_.push_back(std::move(handle));
    }
}

void HttpEngine::start(std::shared_ptr<HttpTransfer> transfer) {
    post(Command::start, std::move(transfer));
}

void HttpEngine::abandon(std::shared_ptr<HttpTransfer> transfer) {
    post(Command::abandon, std::move(transfer));
}

void HttpEngine::resume(std::shared_ptr<HttpTransfer> transfer) {
    post(Command::resume, std::move(transfer));
}

void HttpEngine::post(Command command, std::shared_ptr<HttpTransfer> transfer) {
    {
        std::lock_guard lock(commands_mutex_);
        commands_.emplace_back(command, std::move(transfer));
    }
    curl_multi_wakeup(multi_.get());
}

void HttpEngine::apply(Command command, const std::shared_ptr<HttpTransfer>& transfer) {
    CURL* easy = transfer->easy.get();
    switch (command) {
        case Command::start: {
            CURLMcode added = curl_multi_add_handle(multi_.get(), easy);
            if (added != CURLM_OK) {
                if (auto waiter = std::exchange(transfer->head_waiter, nullptr)) {
                    waiter(std::unexpected(
                        HttpError{HttpErrorKind::invalid_request, curl_multi_strerror(added)}));
                }
                return;
            }
            active_.emplace(easy, transfer);
            return;
        }
        case Command::abandon:
            if (active_.erase(easy) > 0) {
                curl_multi_remove_handle(multi_.get(), easy);
            }
            return;
        case Command::resume: {
            if (!active_.contains(easy)) {
                return;
            }
            {
                std::lock_guard lock(transfer->mutex);
                transfer->paused = false;
                transfer->resume_requested = false;
            }
            // May deliver the held-back data at once, through on_body_data.
            curl_easy_pause(easy, CURLPAUSE_CONT);
            return;
        }
    }
}

void HttpEngine::finish(CURL* easy, CURLcode code) {
    auto found = active_.find(easy);
    if (found == active_.end()) {
        return;
    }
    auto transfer = std::move(found->second);
    active_.erase(found);
    curl_multi_remove_handle(multi_.get(), easy);

    if (!transfer->head_done) {
        HttpError error = code == CURLE_OK
                              ? HttpError{HttpErrorKind::response_failed, "no response head"}
                              : transfer_failure(code, *transfer);
        if (auto waiter = std::exchange(transfer->head_waiter, nullptr)) {
            waiter(std::unexpected(std::move(error)));
        }
        return;
    }
    ChunkWaiter waiter;
    BodyPiece outcome = std::nullopt;
    {
        std::lock_guard lock(transfer->mutex);
        transfer->finished = true;
        if (code != CURLE_OK) {
            transfer->failure = transfer_failure(code, *transfer);
            outcome = std::unexpected(*transfer->failure);
        }
        // A waiting reader means nothing is buffered: it gets the end straight away.
        waiter = std::exchange(transfer->chunk_waiter, nullptr);
    }
    if (waiter) {
        waiter(std::move(outcome));
    }
}

void HttpEngine::run() {
    while (!stopping_) {
        std::vector<std::pair<Command, std::shared_ptr<HttpTransfer>>> commands;
        {
            std::lock_guard lock(commands_mutex_);
            commands.swap(commands_);
        }
        for (const auto& [command, transfer] : commands) {
            apply(command, transfer);
        }
        int running = 0;
        curl_multi_perform(multi_.get(), &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
            if (message->msg == CURLMSG_DONE) {
                finish(message->easy_handle, message->data.result);
            }
        }
        // Sleeps until a socket of a transfer is ready, curl's next timer is due or a command
        // wakes it; with nothing in flight curl sets no timer, and only a command wakes it.
        long timeout = -1;
        curl_multi_timeout(multi_.get(), &timeout);
        const int wait = timeout < 0 || timeout > std::numeric_limits<int>::max()
                             ? std::numeric_limits<int>::max()
                             : static_cast<int>(timeout);
        curl_multi_poll(multi_.get(), nullptr, 0, wait, nullptr);
    }
    // Only reached when no client or response is left, so nobody waits any more.
    for (auto& [easy, transfer] : active_) {
        curl_multi_remove_handle(multi_.get(), easy);
    }
    active_.clear();
}

}  // namespace corvantis::support::detail
