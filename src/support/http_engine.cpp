/*
 * Keeps a client's curl loops, one for each execution context it is awaited on, and makes them on
 * demand. The awaiting coroutine's executor leads to its context, whose address is the lookup key.
 * One mutex guards the list, and destroying the engine closes the loops still in it.
 */
#include "support/http_engine.hpp"

#include <algorithm>
#include <asio/execution/context.hpp>
#include <asio/query.hpp>

namespace corvantis::support::detail {

HttpEngine::HttpEngine(HttpSettings settings, std::shared_ptr<const TlsTrust> trust)
    : settings_(std::move(settings)),
      trust_(std::move(trust)),
      handles_(std::make_shared<CurlHandles>()) {}

HttpEngine::~HttpEngine() {
    for (const auto& loop : loops_) {
        loop->close();
    }
}

HttpResult<std::shared_ptr<CurlLoop>> HttpEngine::loop_on(const asio::any_io_executor& executor) {
    const asio::execution_context* context = &asio::query(executor, asio::execution::context);
    // Held until a new loop is stored, so two coroutines starting on the same context cannot each
    // make one.
    std::lock_guard lock(loops_mutex_);
    // A closed loop's context has shut down; a later context may have its address.
    std::erase_if(loops_, [](const std::shared_ptr<CurlLoop>& loop) { return loop->closed(); });
    auto found = std::ranges::find_if(
        loops_, [&](const std::shared_ptr<CurlLoop>& loop) { return loop->context() == context; });
    if (found != loops_.end()) {
        return *found;
    }
    auto made = CurlLoop::make(executor, handles_);
    if (!made) {
        return std::unexpected(
            HttpError{HttpErrorKind::invalid_request, "curl could not make a transfer pool"});
    }
    loops_.push_back(made);
    return made;
}

}  // namespace corvantis::support::detail
