/*
 * Follows one curl transfer from connection to end. curl's callbacks fill an HttpTransfer:
 * on_header_line builds the response head line by line and hands it to the head waiter at the
 * blank line that ends a final answer, and on_body_data passes each piece to a waiting reader or
 * buffers it. The body fields are used under the mutex because the reader shares them; the head
 * fields need no lock. transfer_failure turns curl's code into an error kind by how far the
 * `connected` and `head_done` flags got.
 */
#include "support/http_transfer.hpp"

#include <openssl/crypto.h>

#include <charconv>
#include <string_view>

#include "support/ascii.hpp"
#include "support/curl_handles.hpp"

namespace corvantis::support::detail {

namespace {

// Body bytes held for a slow reader before curl is told to stop receiving for a while.
constexpr std::size_t kBufferedBodyLimit = 256 * 1024;

// The result is a view into the caller's text and lives no longer than that. CR and LF go too, so
// the line "\r\n" comes out empty, which marks the end of the head.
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
            // The whole value must be digits that fit 64 bits: "5, 5" stops at the comma and
            // counts as no length, as does "-5".
            if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
                return std::nullopt;
            }
            // Repeated headers are fine while they agree: 5 and 5 give 5, but 5 and 6 give none.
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
    // Parsing stops at the first character that is no digit, so "204 No Content" gives 204.
    // Without a readable number the result is 0, which on_header_line does not take for a final
    // answer.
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
    if (handle_home && easy) {
        handle_home->give_back(std::move(easy));
    }
    // Header lines may carry credentials: wipe them before the memory is returned.
    for (auto* item = header_list.get(); item != nullptr; item = item->next) {
        // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is
        // about to be freed.
        OPENSSL_cleanse(item->data, std::char_traits<char>::length(item->data));
    }
}

int on_connected(void* user, char*, char*, int, int) {
    static_cast<HttpTransfer*>(user)->connected = true;
    return CURL_PREREQFUNC_OK;
}

HttpError transfer_failure(CURLcode code, const HttpTransfer& transfer) {
    // Once the head is in, the code only tells a timeout from other failures: a TLS error in
    // mid-body is body_failed, not tls.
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
        case CURLE_OPERATION_TIMEDOUT:
            // Connected means TCP stood and, for https, the handshake finished too.
            return described(transfer.connected ? HttpErrorKind::response_timeout
                                                : HttpErrorKind::connect_timeout,
                             code, transfer);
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
        // curl takes any count other than the full size as an error and ends the transfer, so
        // ignored lines report theirs too.
        return line.size();  // trailers
    }
    if (line.starts_with("HTTP/")) {
        // A new status line: an informational answer before it is forgotten.
        transfer.head = ResponseHead{};
        transfer.head.status = status_of(trim(line));
        return line.size();
    }
    if (trim(line).empty()) {
        // The blank line after "100 Continue" comes here with status 100: head_done stays false
        // and the next status line starts the head afresh.
        if (transfer.head.status >= 200) {
            transfer.head_done = true;
            transfer.head.content_length = declared_length(transfer.head.headers);
            // The waiter is emptied before the call, so it runs at most once; head_done and the
            // length are set by then.
            if (auto waiter = std::exchange(transfer.head_waiter, nullptr)) {
                waiter(transfer.head);
            }
        }
        return line.size();
    }
    // A folded header line continues the one before: "a" followed by a line "  b" becomes "a b".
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
            // The limit is tested before appending, so the buffer can pass it by one piece: 262143
            // bytes held plus 16384 arriving makes 278527. curl keeps the refused piece and
            // delivers it again after the resume, so it must not be buffered here.
            transfer.paused = true;
            return CURL_WRITEFUNC_PAUSE;
        } else {
            transfer.buffered.append(data, length);
            return length;
        }
    }
    // Called after the lock is released, so a waiter that takes the mutex again, for example to
    // ask for more, does not deadlock.
    waiter(std::optional<std::string>(std::in_place, data, length));
    return length;
}

}  // namespace corvantis::support::detail
