#pragma once

#include <curl/curl.h>

#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/execution/context.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/query.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "support/curl_handles.hpp"
#include "support/curl_loop.hpp"
#include "support/http_client.hpp"
#include "support/http_tls.hpp"
#include "support/http_transfer.hpp"
#include "support/pending_waiters.hpp"

// The network side of HttpClient: what a client's copies share, and its loops, one per
// execution context it is awaited on; callers hand a loop transfers and wait for their head and
// body pieces through one-shot waiters.

namespace corvantis::support::detail {

// One wait of a coroutine on a transfer: completed from its loop's strand, or taken back when
// the coroutine's context shuts down, whichever comes first.
template <class T, class Handler, class Home>
class HomeWait final : public PendingWait {
public:
    HomeWait(Handler handler, Home home) : pending_(Pending{std::move(handler), std::move(home)}) {}

    void complete(T value) {
        // Posts under the lock, so the context cannot shut down between taking and posting.
        // Never run in place: the caller is inside curl's callbacks, which a coroutine that
        // starts or drops a transfer would reenter.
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
    HttpEngine(HttpSettings settings, std::shared_ptr<const TlsTrust> trust);
    HttpEngine(const HttpEngine&) = delete;
    HttpEngine& operator=(const HttpEngine&) = delete;
    // Ends the client's loops, with their kept connections.
    ~HttpEngine();

    const HttpSettings& settings() const { return settings_; }
    const TlsTrust* trust() const { return trust_.get(); }
    const std::shared_ptr<CurlHandles>& handles() const { return handles_; }

    // The loop that runs this client's transfers on the context of `executor`, made on first
    // use there. A client awaited on several contexts keeps a connection pool on each.
    // Thread-safe.
    HttpResult<std::shared_ptr<CurlLoop>> loop_on(const asio::any_io_executor& executor);

private:
    HttpSettings settings_;
    std::shared_ptr<const TlsTrust> trust_;
    std::shared_ptr<CurlHandles> handles_;
    std::mutex loops_mutex_;
    std::vector<std::shared_ptr<CurlLoop>> loops_;
};

}  // namespace corvantis::support::detail
