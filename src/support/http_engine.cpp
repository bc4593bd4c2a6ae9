#include "support/http_engine.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

#include "support/ascii.hpp"

namespace corvantis::support::detail {

namespace {

// Body bytes held for a slow reader before curl is told to stop receiving for a while.
constexpr std::size_t kBufferedBodyLimit = 256 * 1024;

std::string_view trim(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Only a plain Content-Length without chunked framing states an exact length.
std::optional<std::uint64_t> declared_length(const std::vector<HttpHeader>& headers) {
    std::optional<std::uint64_t> length;
    for (const auto& header : headers) {
        if (equals_ignoring_ascii_case(header.name, "transfer-encoding")) {
            return std::nullopt;
        }
        if (equals_ignoring_ascii_case(header.name, "content-length")) {
            std::string_view text = header.value;
            std::uint64_t value = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
                return std::nullopt;
            }
            if (length && *length != value) {
                return std::nullopt;
            }
            length = value;
        }
    }
    return length;
}

int status_of(std::string_view status_line) {
    // "HTTP/1.1 204 No Content" or "HTTP/2 204"
    auto space = status_line.find(' ');
    if (space == std::string_view::npos) {
        return 0;
    }
    auto rest = status_line.substr(space + 1);
    int status = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), status);
    (void)end;
    return error == std::errc() ? status : 0;
}

HttpError described(HttpErrorKind kind, CURLcode code, const HttpTransfer& transfer) {
    std::string detail = curl_easy_strerror(code);
    if (transfer.error_text[0] != '\0') {
        detail += ": ";
        detail += transfer.error_text;
    }
    return HttpError{kind, std::move(detail)};
}

}  // namespace

HttpTransfer::~HttpTransfer() {
    // Before the lists go: the reset drops the handle's pointers to them.
    if (handle_home != nullptr && easy) {
        handle_home->give_back(std::move(easy));
    }
    // Header lines may carry credentials: wipe them before the memory is returned.
    for (auto* item = header_list.get(); item != nullptr; item = item->next) {
        OPENSSL_cleanse(item->data, std::char_traits<char>::length(item->data));
    }
}

HttpError transfer_failure(CURLcode code, const HttpTransfer& transfer) {
    if (transfer.head_done) {
        return described(code == CURLE_OPERATION_TIMEDOUT ? HttpErrorKind::body_timeout
                                                          : HttpErrorKind::body_failed,
                         code, transfer);
    }
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return described(HttpErrorKind::resolve, code, transfer);
        case CURLE_COULDNT_CONNECT:
            return described(HttpErrorKind::connect_refused, code, transfer);
        case CURLE_OPERATION_TIMEDOUT: {
            // Connected means TCP stood and, for https, the handshake finished too.
            curl_off_t connected_at = 0;
            curl_easy_getinfo(
                transfer.easy.get(),
                transfer.over_tls ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T,
                &connected_at);
            return described(
                connected_at > 0 ? HttpErrorKind::response_timeout : HttpErrorKind::connect_timeout,
                code, transfer);
        }
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ENGINE_INITFAILED:
            return described(HttpErrorKind::tls, code, transfer);
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_BAD_FUNCTION_ARGUMENT:
            return described(HttpErrorKind::invalid_request, code, transfer);
        default:
            return described(HttpErrorKind::response_failed, code, transfer);
    }
}

std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<HttpTransfer*>(user);
    std::string_view line(data, size * count);
    if (transfer.head_done) {
        return line.size();  // trailers
    }
    if (line.starts_with("HTTP/")) {
        // A new status line: an informational answer before it is forgotten.
        transfer.head = ResponseHead{};
        transfer.head.status = status_of(trim(line));
        return line.size();
    }
    if (trim(line).empty()) {
        if (transfer.head.status >= 200) {
            transfer.head_done = true;
            transfer.head.content_length = declared_length(transfer.head.headers);
            if (auto waiter = std::exchange(transfer.head_waiter, nullptr)) {
                waiter(transfer.head);
            }
        }
        return line.size();
    }
    if ((line.front() == ' ' || line.front() == '\t') && !transfer.head.headers.empty()) {
        auto& value = transfer.head.headers.back().value;
        value += ' ';
        value += trim(line);
        return line.size();
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        transfer.head.headers.push_back(HttpHeader{std::string(trim(line.substr(0, colon))),
                                                   std::string(trim(line.substr(colon + 1)))});
    }
    return line.size();
}

std::size_t on_body_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<HttpTransfer*>(user);
    std::size_t length = size * count;
    ChunkWaiter waiter;
    {
        std::lock_guard lock(transfer.mutex);
        if (transfer.chunk_waiter) {
            waiter = std::exchange(transfer.chunk_waiter, nullptr);
        } else if (transfer.buffered.size() >= kBufferedBodyLimit) {
            transfer.paused = true;
            return CURL_WRITEFUNC_PAUSE;
        } else {
            transfer.buffered.append(data, length);
            return length;
        }
    }
    waiter(std::optional<std::string>(std::in_place, data, length));
    return length;
}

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
