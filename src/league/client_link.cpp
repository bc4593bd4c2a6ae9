#include "league/client_link.hpp"

#include <chrono>
#include <span>

#include "league/discovery.hpp"
#include "league/league_root_certificate.hpp"
#include "support/base64.hpp"
#include "support/runtime.hpp"
#include "support/wipe.hpp"

namespace corvantis::league {

namespace {

constexpr std::chrono::milliseconds connect_limit{600};
constexpr std::chrono::milliseconds request_limit{2000};

}  // namespace

support::HttpSettings client_http_settings(std::string root_pem) {
    support::HttpSettings settings;
    settings.connect_limit = connect_limit;
    settings.request_limit = request_limit;
    settings.extra_root_pem = std::move(root_pem);
    settings.skip_name_check_for_extra_root = true;
    // The Basic password travels inside these sessions.
    settings.allow_tls_key_log = false;
    return settings;
}

Result<support::HttpClient> build_client_http(std::string root_pem) {
    return support::make_http_client(client_http_settings(std::move(root_pem)));
}

Result<support::HttpClient> build_client_http() {
    return build_client_http(std::string(league_root_certificate_pem()));
}

ClientLink make_client_link(support::HttpClient http, asio::thread_pool& blocking_pool,
                            std::shared_ptr<ProcessList> processes,
                            std::function<support::MonotonicInstant()> now) {
    const auto made = now();
    return ClientLink{
        .lockfile_path = std::nullopt,
        .last_discovery = made - client_rediscovery_interval,
        .http = std::move(http),
        .blocking_pool = &blocking_pool,
        .processes = std::move(processes),
        .now = std::move(now),
    };
}

Result<ClientLink> new_client_link(asio::thread_pool& blocking_pool) {
    auto http = build_client_http();
    if (!http) {
        return fail(std::move(http.error()));
    }
    return make_client_link(std::move(*http), blocking_pool, system_process_list(),
                            support::monotonic_now);
}

std::string client_url(std::uint16_t port, std::string_view path) {
    std::string url = "https://127.0.0.1:";
    url += std::to_string(port);
    url += path;
    return url;
}

support::HttpRequest& client_basic_auth(support::HttpRequest& request, const LockfileInfo& info) {
    // Every copy of the password is wiped once used; reserving first keeps growth from leaving
    // stray copies in freed buffers.
    constexpr std::string_view user = "riot:";
    std::string credentials;
    credentials.reserve(user.size() + info.password.size());
    credentials.append(user).append(info.password);
    const std::span<const std::uint8_t> raw(
        reinterpret_cast<const std::uint8_t*>(credentials.data()), credentials.size());
    std::string encoded = support::base64_encode(raw);
    support::wipe(credentials);
    constexpr std::string_view scheme = "Basic ";
    std::string value;
    value.reserve(scheme.size() + encoded.size());
    value.append(scheme).append(encoded);
    support::wipe(encoded);
    // Long enough to live on the heap, so the move hands the one buffer over.
    return request.set_header("Authorization", std::move(value), support::HeaderSecrecy::sensitive);
}

asio::awaitable<support::HttpResult<support::HttpResponse>> send_to_client(
    const support::HttpClient& http, support::HttpRequest request) {
    const bool is_get = request.method() == "GET";
    auto first = http.dispatch_request(request);
    auto response = co_await std::move(first);
    if (response) {
        co_return response;
    }
    const auto kind = response.error().kind;
    if (kind != support::HttpErrorKind::connect_timeout &&
        !(is_get && kind == support::HttpErrorKind::response_timeout)) {
        co_return response;
    }
    auto again = http.dispatch_request(std::move(request));
    co_return co_await std::move(again);
}

asio::awaitable<std::optional<std::filesystem::path>> discover_on_pool(const ClientLink& link) {
    // A plain pointer: the caller has the link to itself until this returns. Also, g++ 12
    // destroys a temporary with a non-trivial destructor twice when it stands in a co_await
    // expression, so the work is a named, trivially destructible value.
    ProcessList* processes = link.processes.get();
    auto work = [processes]() -> std::optional<std::filesystem::path> {
        try {
            return discover_lockfile(*processes);
        } catch (...) {
            return std::nullopt;
        }
    };
    co_return co_await support::run_blocking(*link.blocking_pool, std::move(work));
}

}  // namespace corvantis::league
