#include "support/curl_loop.hpp"

#include <unistd.h>

#include <asio/bind_executor.hpp>
#include <asio/dispatch.hpp>
#include <asio/execution/context.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/query.hpp>
#include <chrono>
#include <utility>

namespace corvantis::support::detail {

std::shared_ptr<CurlLoop> CurlLoop::make(const asio::any_io_executor& executor,
                                         std::shared_ptr<CurlHandles> handles) {
    curl_multi_ptr multi(curl_multi_init());
    if (!multi) {
        return nullptr;
    }
    auto loop = std::make_shared<CurlLoop>(executor, std::move(handles), std::move(multi));
    // Listed after the loop made its timer, so that the context's reactor, made for that timer,
    // shuts down after the service: the loop's teardown still deregisters its sockets there.
    auto& context = asio::query(executor, asio::execution::context);
    if (!asio::use_service<CurlLoopService>(context).add(loop)) {
        loop->tear_down();
        return nullptr;
    }
    return loop;
}

CurlLoop::CurlLoop(const asio::any_io_executor& executor, std::shared_ptr<CurlHandles> handles,
                   curl_multi_ptr multi)
    : context_(&asio::query(executor, asio::execution::context)),
      executor_(asio::prefer(executor, asio::execution::outstanding_work.untracked)),
      handles_(std::move(handles)),
      strand_(asio::make_strand(executor_)),
      timer_(std::in_place, executor_),
      multi_(std::move(multi)) {
    curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETFUNCTION, &on_socket);
    curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_.get(), CURLMOPT_TIMERFUNCTION, &on_timer);
    curl_multi_setopt(multi_.get(), CURLMOPT_TIMERDATA, this);
}

CurlLoop::~CurlLoop() {
    // Only a loop that never ran gets here untorn; nothing else runs it then.
    tear_down();
}

bool CurlLoop::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

template <class F>
bool CurlLoop::on_strand(F work) {
    std::optional<Strand> strand;
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return false;
        }
        strand = strand_;
    }
    // Runs at once when called on the context's thread and the strand is free: the common case
    // with one worker, where starting a request then costs no trip through the queue.
    asio::dispatch(*strand, [self = shared_from_this(), work = std::move(work)]() mutable {
        if (!self->tearing_down_ && self->multi_) {
            work(*self);
        }
    });
    return true;
}

void CurlLoop::start(std::shared_ptr<HttpTransfer> transfer) {
    // The transfer stays with the caller until the strand has it.
    if (!on_strand([transfer](CurlLoop& loop) { loop.begin(transfer); })) {
        if (auto waiter = std::exchange(transfer->head_waiter, nullptr)) {
            waiter(std::unexpected(
                HttpError{HttpErrorKind::response_failed, "the client's loop has ended"}));
        }
    }
}

void CurlLoop::abandon(std::shared_ptr<HttpTransfer> transfer) {
    on_strand([transfer = std::move(transfer)](CurlLoop& loop) { loop.drop(transfer); });
}

void CurlLoop::resume(std::shared_ptr<HttpTransfer> transfer) {
    on_strand([transfer = std::move(transfer)](CurlLoop& loop) { loop.carry_on(transfer); });
}

void CurlLoop::close() {
    std::optional<Strand> strand;
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        strand = strand_;
    }
    asio::post(*strand, [self = shared_from_this()] { self->tear_down(); });
}

void CurlLoop::begin(const std::shared_ptr<HttpTransfer>& transfer) {
    CURL* easy = transfer->easy.get();
    // Each connection keeps the close function of the handle that made it, so the loop hears
    // of every socket curl closes, also of those closed with the multi handle.
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &on_close_socket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    CURLMcode added = curl_multi_add_handle(multi_.get(), easy);
    if (added != CURLM_OK) {
        if (auto waiter = std::exchange(transfer->head_waiter, nullptr)) {
            waiter(std::unexpected(
                HttpError{HttpErrorKind::invalid_request, curl_multi_strerror(added)}));
        }
        return;
    }
    active_.emplace(easy, transfer);
}

void CurlLoop::drop(const std::shared_ptr<HttpTransfer>& transfer) {
    CURL* easy = transfer->easy.get();
    if (active_.erase(easy) > 0) {
        curl_multi_remove_handle(multi_.get(), easy);
    }
}

void CurlLoop::carry_on(const std::shared_ptr<HttpTransfer>& transfer) {
    CURL* easy = transfer->easy.get();
    if (!active_.contains(easy)) {
        return;
    }
    {
        std::lock_guard lock(transfer->mutex);
        transfer->paused = false;
        transfer->resume_requested = false;
    }
    // May deliver the held-back data at once, through on_body_data, and end the transfer.
    curl_easy_pause(easy, CURLPAUSE_CONT);
    collect_finished();
}

int CurlLoop::on_socket(CURL*, curl_socket_t socket, int what, void* loop, void* assigned) {
    static_cast<CurlLoop*>(loop)->watch(socket, what, assigned);
    return 0;
}

int CurlLoop::on_timer(CURLM*, long timeout_ms, void* loop) {
    static_cast<CurlLoop*>(loop)->set_timer(timeout_ms);
    return 0;
}

int CurlLoop::on_close_socket(void* loop, curl_socket_t socket) {
    // Out of the reactor before the number is free for curl's next socket.
    static_cast<CurlLoop*>(loop)->forget(socket);
    return ::close(socket);
}

void CurlLoop::watch(curl_socket_t socket, int what, void* assigned) {
    if (what == CURL_POLL_REMOVE) {
        forget(socket);
        return;
    }
    if (tearing_down_) {
        return;
    }
    auto found = watches_.find(socket);
    // curl hands back the watch it was given for this socket; none, or another one, means the
    // number is a new socket, and a watch still listed under it belongs to a closed one.
    if (found == watches_.end() || found->second.get() != assigned) {
        forget(socket);
        auto made = std::make_shared<Watch>(executor_, socket);
        asio::error_code error;
        made->descriptor.assign(socket, error);
        if (error) {
            // Unwatched, the transfer runs into its time limit.
            return;
        }
        curl_multi_assign(multi_.get(), socket, made.get());
        found = watches_.emplace(socket, std::move(made)).first;
    }
    found->second->wanted = what;
    arm(found->second);
}

void CurlLoop::forget(curl_socket_t socket) {
    auto found = watches_.find(socket);
    if (found == watches_.end()) {
        return;
    }
    // Its waits end with operation_aborted; the fd stays open for curl.
    found->second->gone = true;
    (void)found->second->descriptor.release();
    watches_.erase(found);
}

void CurlLoop::arm(const std::shared_ptr<Watch>& watch) {
    using Descriptor = asio::posix::stream_descriptor;
    // One wait per direction at a time; a finished wait arms again while curl still wants it.
    if ((watch->wanted & CURL_POLL_IN) != 0 && !watch->reading) {
        watch->reading = true;
        watch->descriptor.async_wait(
            Descriptor::wait_read,
            asio::bind_executor(*strand_, [self = shared_from_this(), watch](asio::error_code e) {
                watch->reading = false;
                self->ready(watch, CURL_POLL_IN, e);
            }));
    }
    if ((watch->wanted & CURL_POLL_OUT) != 0 && !watch->writing) {
        watch->writing = true;
        watch->descriptor.async_wait(
            Descriptor::wait_write,
            asio::bind_executor(*strand_, [self = shared_from_this(), watch](asio::error_code e) {
                watch->writing = false;
                self->ready(watch, CURL_POLL_OUT, e);
            }));
    }
}

void CurlLoop::ready(const std::shared_ptr<Watch>& watch, int direction,
                     const asio::error_code& error) {
    if (error == asio::error::operation_aborted || watch->gone || tearing_down_ || !multi_) {
        return;
    }
    // A wait left from before curl changed its mind: the socket is not wanted that way now.
    if ((watch->wanted & direction) == 0) {
        return;
    }
    int events = direction == CURL_POLL_IN ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
    act(watch->socket, error ? CURL_CSELECT_ERR : events);
    if (!watch->gone) {
        arm(watch);
    }
}

void CurlLoop::set_timer(long timeout_ms) {
    if (tearing_down_ || !timer_) {
        return;
    }
    if (timeout_ms < 0) {
        timer_->cancel();
        return;
    }
    // 0 is "at once": curl asks not to be called back from inside its own callback, so the
    // timer still goes through the context, with no wait.
    timer_->expires_after(std::chrono::milliseconds(timeout_ms));
    timer_->async_wait(
        asio::bind_executor(*strand_, [self = shared_from_this()](asio::error_code error) {
            if (!error && !self->tearing_down_ && self->multi_) {
                self->act(CURL_SOCKET_TIMEOUT, 0);
            }
        }));
}

void CurlLoop::act(curl_socket_t socket, int events) {
    int running = 0;
    curl_multi_socket_action(multi_.get(), socket, events, &running);
    collect_finished();
}

void CurlLoop::collect_finished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
        if (message->msg == CURLMSG_DONE) {
            // Read before the handle leaves the multi handle, which ends the message.
            CURL* easy = message->easy_handle;
            CURLcode code = message->data.result;
            finish(easy, code);
        }
    }
}

void CurlLoop::finish(CURL* easy, CURLcode code) {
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

void CurlLoop::tear_down() {
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        closed_ = true;
    }
    tearing_down_ = true;
    // Out of the maps before curl is called: its callbacks change them. Destroyed last, since
    // a transfer may hold the last reference to a coroutine whose unwinding calls back here.
    auto transfers = std::move(active_);
    active_.clear();
    for (const auto& [easy, transfer] : transfers) {
        curl_multi_remove_handle(multi_.get(), easy);
    }
    // Closes the kept connections, each through on_close_socket.
    multi_.reset();
    auto watches = std::move(watches_);
    watches_.clear();
    for (auto& [socket, watch] : watches) {
        watch->gone = true;
        (void)watch->descriptor.release();
    }
    watches.clear();
    timer_.reset();
    {
        std::lock_guard lock(mutex_);
        strand_.reset();
    }
    executor_ = asio::any_io_executor();
    transfers.clear();
}

CurlLoopService::CurlLoopService(asio::execution_context& context)
    : asio::execution_context::service(context) {}

bool CurlLoopService::add(const std::shared_ptr<CurlLoop>& loop) {
    std::lock_guard lock(mutex_);
    if (!open_) {
        return false;
    }
    std::erase_if(loops_, [](const std::weak_ptr<CurlLoop>& listed) { return listed.expired(); });
    loops_.push_back(loop);
    return true;
}

void CurlLoopService::shutdown() {
    std::vector<std::weak_ptr<CurlLoop>> loops;
    {
        std::lock_guard lock(mutex_);
        open_ = false;
        loops.swap(loops_);
    }
    for (const auto& listed : loops) {
        if (auto loop = listed.lock()) {
            loop->tear_down();
        }
    }
}

}  // namespace corvantis::support::detail
