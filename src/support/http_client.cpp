/*
 * Turns curl transfers into coroutine calls. A request is prepared and started on the loop of the
 * awaiting coroutine's executor, and the coroutine sleeps until the head arrives. The resulting
 * response then shares the transfer with that loop: the transfer's mutex guards the buffered
 * bytes, the finished flag and the waiter through which the two meet. Body pieces are pulled one
 * at a time until an empty optional or an error ends them, and a response dropped before its
 * transfer has finished abandons it.
 */
#include "support/http_client.hpp"

#include <asio/async_result.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <string>
#include <utility>

#include "support/ascii.hpp"
#include "support/http_engine.hpp"

namespace corvantis::support {

namespace {

// The buffered bytes or the transfer's end, when either is there; the caller holds its mutex.
std::optional<detail::BodyPiece> take_buffered_or_end(detail::HttpTransfer& transfer) {
    // Bytes go out before the end is looked at, so what arrived ahead of a failure is still
    // delivered and the failure comes with the next call. The exchange leaves an empty buffer, so
    // no byte is handed out twice.
    if (!transfer.buffered.empty()) {
        return detail::BodyPiece(std::exchange(transfer.buffered, std::string()));
    }
    if (transfer.finished) {
        // The failure is copied and the flag stays set, so asking again after the end gives the
        // same end again.
        return transfer.failure ? detail::BodyPiece(std::unexpected(*transfer.failure))
                                : detail::BodyPiece(std::nullopt);
    }
    // This empty outer optional means "nothing yet"; a clean end is a filled one whose BodyPiece
    // holds nullopt.
    return std::nullopt;
}

}  // namespace

std::string_view to_string(HttpErrorKind kind) {
    switch (kind) {
        case HttpErrorKind::invalid_request:
            return "invalid_request";
        case HttpErrorKind::resolve:
            return "resolve";
        case HttpErrorKind::connect_refused:
            return "connect_refused";
        case HttpErrorKind::connect_timeout:
            return "connect_timeout";
        case HttpErrorKind::tls:
            return "tls";
        case HttpErrorKind::response_timeout:
            return "response_timeout";
        case HttpErrorKind::response_failed:
            return "response_failed";
        case HttpErrorKind::body_timeout:
            return "body_timeout";
        case HttpErrorKind::body_failed:
            return "body_failed";
        case HttpErrorKind::too_large:
            return "too_large";
    }
    return "unknown";
}

std::ostream& operator<<(std::ostream& out, HttpErrorKind kind) {
    return out << to_string(kind);
}

std::ostream& operator<<(std::ostream& out, const HttpError& error) {
    return out << error.kind << " (" << error.detail << ")";
}

HttpResponse::HttpResponse(std::shared_ptr<detail::HttpEngine> engine,
                           std::shared_ptr<detail::CurlLoop> loop,
                           std::shared_ptr<detail::HttpTransfer> transfer)
    : engine_(std::move(engine)), loop_(std::move(loop)), transfer_(std::move(transfer)) {}

HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;

HttpResponse& HttpResponse::operator=(HttpResponse&& other) noexcept {
    if (this != &other) {
        // Takes over the old transfer and, at the end of this block, abandons it through its
        // destructor if it is unfinished. Plainly overwriting the members would let go of it
        // without telling its loop. The self-check above matters for the same reason: a self-move
        // would abandon the response's own transfer.
        HttpResponse dropped(std::move(*this));
        engine_ = std::move(other.engine_);
        loop_ = std::move(other.loop_);
        transfer_ = std::move(other.transfer_);
        status_ = other.status_;
        headers_ = std::move(other.headers_);
        content_length_ = other.content_length_;
    }
    return *this;
}

HttpResponse::~HttpResponse() {
    // A moved-from response has no transfer, and so nothing to abandon.
    if (!transfer_) {
        return;
    }
    bool finished = false;
    {
        // The lock ends with this inner scope, before transfer_ is moved away below: the guard
        // refers to a mutex inside that transfer.
        std::lock_guard lock(transfer_->mutex);
        finished = transfer_->finished;
    }
    if (!finished) {
        loop_->abandon(std::move(transfer_));
    }
}

// Gives the first header of that name. The view points into headers_, so it must not be used after
// this response is destroyed or assigned to.
std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
    for (const auto& header : headers_) {
        if (equals_ignoring_ascii_case(header.name, name)) {
            return std::string_view(header.value);
        }
    }
    return std::nullopt;
}

// Yields a piece, nullopt at the clean end, or an error. The transfer has a single chunk_waiter
// slot, so a second call must wait until the first has completed, and the response must stay in
// place meanwhile because the coroutine works through `this`.
asio::awaitable<HttpResult<std::optional<std::string>>> HttpResponse::next_body_chunk() {
    if (!transfer_) {
        co_return std::unexpected(HttpError{HttpErrorKind::body_failed, "no transfer"});
    }
    // A piece or the end already at hand is answered without suspending: a round through the
    // executor costs a trip through its queue, and on several workers may wake another thread.
    std::optional<detail::BodyPiece> at_hand;
    {
        std::lock_guard lock(transfer_->mutex);
        // A paused transfer takes the suspending path, which asks the loop to resume.
        if (!transfer_->paused) {
            at_hand = take_buffered_or_end(*transfer_);
        }
    }
    if (at_hand) {
        co_return std::move(*at_hand);
    }
    auto initiate = [this](auto handler) {
        auto waiter = detail::resume_at_home<detail::BodyPiece>(std::move(handler));
        std::optional<detail::BodyPiece> ready;
        bool wake_loop = false;
        {
            std::lock_guard lock(transfer_->mutex);
            // Looked at again because bytes or the end may have come since the first lock was
            // released. Checking and storing the waiter under one lock leaves no gap in which an
            // arrival could find no waiter.
            ready = take_buffered_or_end(*transfer_);
            if (!ready) {
                transfer_->chunk_waiter = std::move(waiter);
            }
            // Applies even when a piece is ready: taking it emptied the buffer, so a paused
            // transfer can go on. While resume_requested stays set, further calls do not ask the
            // loop again.
            if (transfer_->paused && !transfer_->resume_requested) {
                transfer_->resume_requested = true;
                wake_loop = true;
            }
        }
        if (wake_loop) {
            loop_->resume(transfer_);
        }
        if (ready) {
            // Still valid here, since the waiter is moved into the transfer only when nothing was
            // ready: it is either stored or called, never both.
            waiter(std::move(*ready));
        }
    };
    co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(detail::BodyPiece)>(
        std::move(initiate), asio::use_awaitable);
}

asio::awaitable<HttpResult<HttpResponse>> HttpClient::dispatch_request(HttpRequest request) const {
    auto engine = engine_;
    // The transfer runs where the coroutine does: its readiness wakes this coroutine's thread.
    auto loop = engine->loop_on(co_await asio::this_coro::executor);
    if (!loop) {
        co_return std::unexpected(std::move(loop.error()));
    }
    auto prepared = prepare(*engine, request);
    if (!prepared) {
        co_return std::unexpected(std::move(prepared.error()));
    }
    auto transfer = std::move(*prepared);
    auto initiate = [&](auto handler) {
        // Set before start, because the loop may run on another thread and answer at once. No lock
        // is needed while the loop does not yet know the transfer. Capturing by reference works
        // because the locals live in the coroutine's frame, which outlasts the suspension.
        transfer->head_waiter =
            detail::resume_at_home<HttpResult<detail::ResponseHead>>(std::move(handler));
        (*loop)->start(transfer);
    };
    auto head = co_await asio::async_initiate<decltype(asio::use_awaitable),
                                              void(HttpResult<detail::ResponseHead>)>(
        std::move(initiate), asio::use_awaitable);
    if (!head) {
        co_return std::unexpected(std::move(head.error()));
    }
    // From here the response's destructor looks after the transfer, so a caller that drops it
    // unread ends the transfer.
    HttpResponse response(engine, *loop, transfer);
    response.status_ = head->status;
    response.headers_ = std::move(head->headers);
    response.content_length_ = head->content_length;
    co_return response;
}

Result<HttpClient> make_http_client(HttpSettings settings) {
    // Runs once per process, even with several threads making clients; the result is kept, so a
    // failed setup fails every later call too.
    static const CURLcode global_setup = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (global_setup != CURLE_OK) {
        return fail("curl could not be set up");
    }
    // With OpenSSL underneath, every client checks peers against a store of its own that is
    // built once; other TLS libraries keep curl's own handling, and no extra root.
    const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
    bool openssl = version->ssl_version != nullptr &&
                   std::string_view(version->ssl_version).starts_with("OpenSSL");
    // These settings act only through the OpenSSL trust built below, so they are refused rather
    // than silently ignored. Forbidding the key log counts as one of them.
    if (!openssl && (settings.extra_root_pem || settings.skip_name_check_for_extra_root ||
                     !settings.allow_tls_key_log)) {
        return fail("curl is not built with OpenSSL");
    }
    std::shared_ptr<const detail::TlsTrust> trust;
    if (openssl) {
        auto made = std::make_shared<detail::TlsTrust>();
        if (settings.extra_root_pem) {
            auto roots = detail::parse_pem_certificates(*settings.extra_root_pem);
            if (!roots) {
                return fail("the extra root certificate cannot be read: " + roots.error());
            }
            made->extra_roots = std::move(*roots);
        }
        made->skip_name_check_for_extra_root = settings.skip_name_check_for_extra_root;
        made->allow_tls_key_log = settings.allow_tls_key_log;
        // A fresh handle serves only to ask curl for its default paths. The strings it reports
        // belong to the handle, which is freed at the end of this block.
        detail::curl_easy_ptr probe(curl_easy_init());
        if (!probe) {
            return fail("curl could not make a handle");
        }
        // The system's roots are where curl itself would look for them.
        char* file = nullptr;
        char* folder = nullptr;
        if (curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &file) == CURLE_OK && file) {
            made->system_roots_file = file;
        }
        if (curl_easy_getinfo(probe.get(), CURLINFO_CAPATH, &folder) == CURLE_OK && folder) {
            made->system_roots_folder = folder;
        }
        // Read the system bundle now: inside the first connection it counts against that
        // connection's limit, which a short limit (the League client's) can run past.
        made->store();
        trust = std::move(made);
    }
    return HttpClient(std::make_shared<detail::HttpEngine>(std::move(settings), std::move(trust)));
}

asio::awaitable<HttpResult<std::string>> read_body(HttpResponse& response, std::size_t limit) {
    std::string body;
    for (;;) {
        auto piece = co_await response.next_body_chunk();
        if (!piece) {
            co_return std::unexpected(std::move(piece.error()));
        }
        if (!*piece) {
            co_return body;
        }
        // body.size() never exceeds limit, so the subtraction cannot wrap, while adding the sizes
        // could. With limit 10 and 7 bytes held, a piece of 3 fits exactly and one of 4 gives
        // too_large before it is appended.
        if ((*piece)->size() > limit - body.size()) {
            co_return std::unexpected(HttpError{
                HttpErrorKind::too_large, "the body passed " + std::to_string(limit) + " bytes"});
        }
        body += **piece;
    }
}

}  // namespace corvantis::support
