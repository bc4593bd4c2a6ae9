/*
 * Fetches one champion's pack in a fixed order: remembered answer, local copy, conditional
 * request, checks on the response, remembered outcome. The store's lock is held across all of
 * these, so callers take turns. A failure after the attempt is stamped leaves the null entry in
 * place, and callers in the next 30 s then get null instead of causing another request.
 */
#include "core/reference_fetch.hpp"

#include <memory>
#include <string>
#include <utility>

#include "core/reference_cache.hpp"
#include "core/reference_headers.hpp"
#include "core/reference_pack.hpp"
#include "core/reference_recent.hpp"
#include "support/http_client.hpp"
#include "support/json_parse.hpp"

namespace corvantis::core {

namespace {

std::string reference_url(const std::string& host, std::uint32_t champion_id) {
    return "https://" + host + "/api/companion/reference?championId=" + std::to_string(champion_id);
}

}  // namespace

asio::awaitable<Result<SharedCached>> refresh_reference(const shell::Shell& shell,
                                                        ReferenceStore& store,
                                                        std::uint32_t champion_id, bool use_cache,
                                                        ReferenceClock now) {
    // Checked before the lock: nothing is remembered for these.
    auto path = reference_cache_path(shell, champion_id);
    if (!path) {
        co_return std::unexpected(std::move(path.error()));
    }
    auto guard = co_await store.lock.lock();
    // Asked only once the lock is held, because a caller that waited may find the outcome the
    // previous holder just stored. The test is on the optional and not on the pointer, so a
    // remembered null ends the call here too.
    if (auto remembered = fresh_answer(store.recent, champion_id, now())) {
        co_return std::move(*remembered);
    }
    // Has to come before begin_attempt, which overwrites the entry together with its pack and file
    // stamp.
    auto confirmed = take_confirmed_copy(store.recent, champion_id);
    // Stamped before the disk and the network are used; it stands if anything below fails.
    begin_attempt(store.recent, champion_id, now());

    // With use_cache false there is no local copy, so no If-None-Match is sent and the service is
    // asked for the full pack.
    auto local = use_cache ? read_local_copy(*path, std::move(confirmed)) : std::nullopt;
    auto request = store.client.new_request("GET", reference_url(store.host, champion_id));
    if (auto tag = local ? conditional_tag(*local->cached) : std::nullopt) {
        request.set_header("If-None-Match", std::move(*tag));
    }
    auto response = co_await store.client.dispatch_request(std::move(request));
    if (!response) {
        co_return fail("Could not reach " + store.host);
    }
    if (response->status() == 304) {
        // A 304 has no body; taking its end lets the client keep the connection for the next
        // request instead of abandoning the transfer.
        auto end = co_await support::read_body(*response, reference_size_limit);
        (void)end;
        // No tag was sent in this case. The null is remembered again with a new time, so its 30 s
        // count from the answer and not from the start of the attempt.
        if (!local) {
            remember(store.recent, champion_id, now(), nullptr);
            co_return nullptr;
        }
        // The file's stamp is remembered only on this path, since a 304 is what confirms the local
        // content. The memory gets its share of the pack before the local pointer is moved out as
        // the answer.
        remember(store.recent, champion_id, now(), local->cached, local->stamp);
        co_return std::move(local->cached);
    }
    if (!head_is_acceptable(response->status(), response->header("content-type"),
                            response->content_length())) {
        co_return fail("References are temporarily unavailable");
    }
    auto etag = kept_entity_tag(response->header("etag"));

    // The head check lets a response without a declared length pass, so the size limit is applied
    // again while the body is read.
    auto body = co_await support::read_body(*response, reference_size_limit);
    if (!body) {
        co_return fail(body.error().kind == support::HttpErrorKind::too_large
                           ? "Reference response too large"
                           : "Incomplete reference response");
    }
    auto data = support::parse_json(*body, reference_size_limit);
    if (!data) {
        co_return fail("Invalid reference response");
    }
    if (!pack_is_compatible(*data, champion_id)) {
        co_return fail("Incompatible reference response");
    }
    auto answer = std::make_shared<const Cached>(Cached{std::move(*data), std::move(etag)});
    // Stored without a file stamp, because this pack came from the response body.
    // take_confirmed_copy will therefore not hand it to the next attempt.
    remember(store.recent, champion_id, now(), answer);
    co_return answer;
}

}  // namespace corvantis::core
