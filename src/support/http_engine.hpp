#pragma once

#include <curl/curl.h>

#include <array>
#include <asio/associated_executor.hpp>
#include <asio/execution/context.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/query.hpp>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "support/http_client.hpp"
#include "support/http_tls.hpp"
#include "support/http_transfer.hpp"
#include "support/pending_waiters.hpp"

// The network side of HttpClient: one thread per client drives a curl multi handle; callers
// hand it transfers and wait for their head and body pieces through one-shot waiters.

namespace corvantis::support::detail {

// One wait of a coroutine on the engine: completed from the engine's thread, or taken back
// when the coroutine's context shuts down, whichever comes first.
template <class T, class Handler, class Home>
class HomeWait final : public PendingWait {
public:
    HomeWait(Handler handler, Home home) : pending_(Pending{std::move(handler), std::move(home)}) {}

    void complete(T value) {
        // Posts under the lock, so the context cannot shut down between taking and posting.
        std::lock_guard lock(mutex_);
        if (auto pending = take()) {
            asio::post(pending->home,
                       [handler = std::move(pending->handler), value = std::move(value)]() mutable {
                           std::move(handler)(std::move(value));
                       });
        }
    }

    void close() override {
        std::lock_guard lock(mutex_);
        if (auto pending = take()) {
            // The stopped context destroys this unrun, which unwinds the coroutine there.
            asio::post(pending->home, [handler = std::move(pending->handler)]() mutable {
                std::move(handler)(T(std::unexpected(
                    HttpError{HttpErrorKind::response_failed, "the runtime has stopped"})));
            });
        }
    }

private:
    struct Pending {
        Handler handler;
        Home home;
    };

    std::optional<Pending> take() {
        std::optional<Pending> taken = std::move(pending_);
        pending_.reset();
        return taken;
    }

    std::mutex mutex_;
    std::optional<Pending> pending_;
};

// Wraps an Asio completion handler so that calling it from any thread resumes the handler on
// its own executor, which it keeps busy until then. Should that executor's context shut down
// first, the handler is destroyed with it and a later call does nothing.
template <class T, class Handler>
std::move_only_function<void(T)> resume_at_home(Handler handler) {
    auto home = asio::prefer(asio::get_associated_executor(handler),
                             asio::execution::outstanding_work.tracked);
    auto& waiters = asio::use_service<PendingWaiters>(asio::query(home, asio::execution::context));
    auto wait =
        std::make_shared<HomeWait<T, Handler, decltype(home)>>(std::move(handler), std::move(home));
    waiters.add(wait);
    return [wait = std::move(wait)](T value) { wait->complete(std::move(value)); };
}

class HttpEngine {
public:
    HttpEngine(HttpSettings settings, std::shared_ptr<const TlsTrust> trust, curl_multi_ptr multi);
    HttpEngine(const HttpEngine&) = delete;
    HttpEngine& operator=(const HttpEngine&) = delete;
    ~HttpEngine();

    const HttpSettings& settings() const { return settings_; }
    const TlsTrust* trust() const { return trust_.get(); }
    // The TLS sessions of this client's transfers, so that a new connection resumes the last
    // session instead of a full handshake; null when curl could not make it.
    CURLSH* share() const { return share_.get(); }

    // A curl handle for a new transfer: one a finished transfer gave back (its buffers and
    // settings' memory kept, so a steady poll allocates nothing new), or a fresh one. Null when
    // curl cannot make one. Thread-safe.
    curl_easy_ptr take_handle();
    // Takes a handle of a transfer that has left the multi handle. Thread-safe.
    void give_back(curl_easy_ptr handle);

    // Thread-safe; each takes effect on the engine's thread.
    void start(std::shared_ptr<HttpTransfer> transfer);
    void abandon(std::shared_ptr<HttpTransfer> transfer);
    void resume(std::shared_ptr<HttpTransfer> transfer);

private:
    enum class Command { start, abandon, resume };

    void run();
    void apply(Command command, const std::shared_ptr<HttpTransfer>& transfer);
    void finish(CURL* easy, CURLcode code);
    void post(Command command, std::shared_ptr<HttpTransfer> transfer);
    static void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* engine);
    static void unlock_share(CURL*, curl_lock_data data, void* engine);

    HttpSettings settings_;
    std::shared_ptr<const TlsTrust> trust_;
    // Callers attach transfers to the share on their own threads, the engine's thread uses it:
    // one mutex per kind of shared data.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> share_mutexes_;
    // Before the multi handle, so it outlives every transfer.
    curl_share_ptr share_;
    curl_multi_ptr multi_;
    // After the share (the handles point at it), before the transfers that give back to it.
    std::mutex idle_handles_mutex_;
    std::vector<curl_easy_ptr> idle_handles_;

    std::mutex commands_mutex_;
    std::vector<std::pair<Command, std::shared_ptr<HttpTransfer>>> commands_;
    std::atomic<bool> stopping_ = false;

    // Engine thread only.
    std::unordered_map<CURL*, std::shared_ptr<HttpTransfer>> active_;

    std::thread thread_;
};

}  // namespace corvantis::support::detail
