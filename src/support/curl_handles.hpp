#pragma once

#include <curl/curl.h>

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "support/http_transfer.hpp"

// What one client's transfers share whichever event loop runs them: the TLS sessions, so that a
// new connection resumes the last session instead of a full handshake, and the curl handles of
// finished transfers, kept for the next ones. Held by the client, its loops and every transfer,
// so it outlives each handle that points at it.

namespace corvantis::support::detail {

class CurlHandles {
public:
    CurlHandles();
    CurlHandles(const CurlHandles&) = delete;
    CurlHandles& operator=(const CurlHandles&) = delete;

    // Null when curl could not make it; transfers then do without.
    CURLSH* share() const { return share_.get(); }

    // A handle a finished transfer gave back (its buffers and settings' memory kept, so a
    // steady poll allocates nothing new), or a fresh one. Null when curl cannot make one.
    // Thread-safe.
    curl_easy_ptr take();
    // Takes a handle of a transfer that has left its multi handle. Thread-safe.
    void give_back(curl_easy_ptr handle);

private:
    static void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* handles);
    static void unlock_share(CURL*, curl_lock_data data, void* handles);

    // Transfers on several loops, each on its own thread, use the share: one mutex per kind of
    // shared data.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> share_mutexes_;
    // Before the idle handles, which point at it.
    curl_share_ptr share_;
    std::mutex idle_mutex_;
    std::vector<curl_easy_ptr> idle_;
};

}  // namespace corvantis::support::detail
