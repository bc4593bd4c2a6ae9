/*
 * Sets up the share object for TLS sessions and pools easy handles between transfers. curl calls
 * lock_share() and unlock_share() around its use of shared data, while take() and give_back() pass
 * handles through a list under a separate mutex.
 */
#include "support/curl_handles.hpp"

namespace corvantis::support::detail {

CurlHandles::CurlHandles() : share_(curl_share_init()) {
    if (share_ &&
        (curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &lock_share) != CURLSHE_OK ||
         curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &unlock_share) != CURLSHE_OK ||
         curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this) != CURLSHE_OK ||
         curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) !=
             CURLSHE_OK)) {
        // A share with only some options set could run without its locks, so one failure drops it
        // and share() returns null.
        share_.reset();
    }
}

void CurlHandles::lock_share(CURL*, curl_lock_data data, curl_lock_access, void* handles) {
    static_cast<CurlHandles*>(handles)->share_mutexes_.at(static_cast<std::size_t>(data)).lock();
}

void CurlHandles::unlock_share(CURL*, curl_lock_data data, void* handles) {
    static_cast<CurlHandles*>(handles)->share_mutexes_.at(static_cast<std::size_t>(data)).unlock();
}

curl_easy_ptr CurlHandles::take() {
    {
        std::lock_guard lock(idle_mutex_);
        if (!idle_.empty()) {
            curl_easy_ptr handle = std::move(idle_.back());
            idle_.pop_back();
            return handle;
        }
    }
    return curl_easy_ptr(curl_easy_init());
}

void CurlHandles::give_back(curl_easy_ptr handle) {
    // A few cover the transfers a client runs at once; more would only hold memory.
    constexpr std::size_t kIdleHandles = 4;
    // Reset before pooling, so the next transfer inherits no options from this one.
    curl_easy_reset(handle.get());
    std::lock_guard lock(idle_mutex_);
    // With four already idle, a fifth is not stored and is freed with the parameter.
    if (idle_.size() < kIdleHandles) {
        idle_.push_back(std::move(handle));
    }
}

}  // namespace corvantis::support::detail
