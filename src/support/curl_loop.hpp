#pragma once

#include <curl/curl.h>

#include <asio/any_io_executor.hpp>
#include <asio/execution_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "support/curl_handles.hpp"
#include "support/http_transfer.hpp"

// One client's transfers on one execution context: a curl multi handle whose sockets and timer
// that context's reactor watches, so that the thread which runs the awaiting coroutine also reads
// its answer, with no thread of the client's own. curl owns its sockets; the context only waits on
// them.

namespace corvantis::support::detail {

class CurlLoop : public std::enable_shared_from_this<CurlLoop> {
public:
    // Null when curl cannot make a multi handle.
    static std::shared_ptr<CurlLoop> make(const asio::any_io_executor& executor,
                                          std::shared_ptr<CurlHandles> handles);
    CurlLoop(const asio::any_io_executor& executor, std::shared_ptr<CurlHandles> handles,
             curl_multi_ptr multi);
    CurlLoop(const CurlLoop&) = delete;
    CurlLoop& operator=(const CurlLoop&) = delete;
    ~CurlLoop();

    const asio::execution_context* context() const { return context_; }
    // Torn down: by its client's end or its context's. Thread-safe.
    bool closed() const;

    // Thread-safe; each takes effect on the loop's strand. Nothing happens once closed.
    void start(std::shared_ptr<HttpTransfer> transfer);
    void abandon(std::shared_ptr<HttpTransfer> transfer);
    void resume(std::shared_ptr<HttpTransfer> transfer);
    // For the client's end: drops its transfers and connections. Thread-safe.
    void close();

    // Ends every transfer, closes every connection and destroys the loop's I/O objects, which
    // must not outlive the context. On the strand, or while no thread runs the context.
    void tear_down();

private:
    using Strand = asio::strand<asio::any_io_executor>;

    // One socket curl asked to watch. Asio never closes it: curl does, after telling the loop.
    struct Watch {
        Watch(const asio::any_io_executor& executor, curl_socket_t socket)
            : descriptor(executor), socket(socket) {}
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        ~Watch() { (void)descriptor.release(); }

        asio::posix::stream_descriptor descriptor;
        curl_socket_t socket;
        int wanted = 0;  // CURL_POLL_IN, CURL_POLL_OUT or both
        bool reading = false;
        bool writing = false;
        bool gone = false;
    };

    // False when the loop has ended and `work` was dropped.
    template <class F>
    bool on_strand(F work);
    void begin(const std::shared_ptr<HttpTransfer>& transfer);
    void drop(const std::shared_ptr<HttpTransfer>& transfer);
    void carry_on(const std::shared_ptr<HttpTransfer>& transfer);

    void watch(curl_socket_t socket, int what, void* assigned);
    void forget(curl_socket_t socket);
    void arm(const std::shared_ptr<Watch>& watch);
    void ready(const std::shared_ptr<Watch>& watch, int direction, const asio::error_code& error);
    void set_timer(long timeout_ms);
    void act(curl_socket_t socket, int events);
    void collect_finished();
    void finish(CURL* easy, CURLcode code);

    static int on_socket(CURL*, curl_socket_t socket, int what, void* loop, void* assigned);
    static int on_timer(CURLM*, long timeout_ms, void* loop);
    static int on_close_socket(void* loop, curl_socket_t socket);

    const asio::execution_context* context_;
    // The context's own executor, not tracked: a loop alone never keeps its context running.
    asio::any_io_executor executor_;
    // Before the multi handle, whose connections may hold its TLS sessions.
    std::shared_ptr<CurlHandles> handles_;

    mutable std::mutex mutex_;
    bool closed_ = false;
    // Reset with the loop's end: asio's objects must not outlive their context.
    std::optional<Strand> strand_;

    // Strand only.
    bool tearing_down_ = false;
    std::optional<asio::steady_timer> timer_;
    std::unordered_map<curl_socket_t, std::shared_ptr<Watch>> watches_;
    curl_multi_ptr multi_;
    std::unordered_map<CURL*, std::shared_ptr<HttpTransfer>> active_;
};

// Tears down the loops of a context when it shuts down, while its reactor still exists.
class CurlLoopService : public asio::execution_context::service {
public:
    using key_type = CurlLoopService;
    static inline asio::execution_context::id id;

    explicit CurlLoopService(asio::execution_context& context);

    // False once the context is shutting down; the loop is then not listed.
    bool add(const std::shared_ptr<CurlLoop>& loop);

private:
    void shutdown() override;

    std::mutex mutex_;
    bool open_ = true;
    std::vector<std::weak_ptr<CurlLoop>> loops_;
};

}  // namespace corvantis::support::detail
