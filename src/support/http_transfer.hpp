#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/http_client.hpp"
#include "support/http_tls.hpp"

// One transfer as curl runs it: its handle and lists, the response head and body as they come
// in through curl's callbacks, and where a failure happened.

namespace corvantis::support::detail {

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlMultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct CurlSlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlShareDeleter {
    void operator()(CURLSH* handle) const { curl_share_cleanup(handle); }
};
struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using curl_easy_ptr = std::unique_ptr<CURL, CurlEasyDeleter>;
using curl_multi_ptr = std::unique_ptr<CURLM, CurlMultiDeleter>;
using curl_slist_ptr = std::unique_ptr<curl_slist, CurlSlistDeleter>;
using curl_url_ptr = std::unique_ptr<CURLU, CurlUrlDeleter>;
using curl_share_ptr = std::unique_ptr<CURLSH, CurlShareDeleter>;

struct ResponseHead {
    int status = 0;
    std::vector<HttpHeader> headers;
    std::optional<std::uint64_t> content_length;
};

using BodyPiece = HttpResult<std::optional<std::string>>;
using HeadWaiter = std::move_only_function<void(HttpResult<ResponseHead>)>;
using ChunkWaiter = std::move_only_function<void(BodyPiece)>;

class CurlHandles;

struct HttpTransfer {
    HttpTransfer() = default;
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;
    ~HttpTransfer();

    // Set up by the caller before its loop sees the transfer; afterwards the loop's alone.
    // The lists go after the handle that points at them.
    curl_slist_ptr header_list;
    curl_slist_ptr resolve_list;
    curl_easy_ptr easy;
    // Where the handle goes back to when the transfer ends; none for a handle of its own.
    std::shared_ptr<CurlHandles> handle_home;
    TlsPeer tls_peer;
    bool over_tls = false;
    char error_text[CURL_ERROR_SIZE] = {};
    // A connection stood for this transfer: made (with its TLS handshake) or reused. curl's
    // connect times read 0 on a reused connection, so they cannot tell.
    bool connected = false;
    ResponseHead head;
    bool head_done = false;
    HeadWaiter head_waiter;

    // Shared between the loop and the reader of the body, which may run on another thread.
    std::mutex mutex;
    std::string buffered;
    bool paused = false;
    bool resume_requested = false;
    bool finished = false;
    std::optional<HttpError> failure;
    ChunkWaiter chunk_waiter;
};

// Classifies a finished transfer's failure by where it happened.
HttpError transfer_failure(CURLcode code, const HttpTransfer& transfer);

// curl callbacks with an HttpTransfer as their data.
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* transfer);
std::size_t on_body_data(char* data, std::size_t size, std::size_t count, void* transfer);
// CURLOPT_PREREQFUNCTION: the connection stands and the request is about to go out.
int on_connected(void* transfer, char* primary_ip, char* local_ip, int primary_port,
                 int local_port);

}  // namespace corvantis::support::detail
