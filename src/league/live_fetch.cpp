/*
 * Fetches the three live-data documents at the same time and merges them into one reading, or
 * gives up with the kind of the first failure to arrive. Each document has its own detached
 * coroutine, which sends the request, sorts transport errors and statuses, bounds and parses the
 * body, and posts one tagged outcome to a shared channel. The calling coroutine takes the outcomes
 * in order of arrival and files each by its type, so it never needs to know which request finished
 * first.
 */
#include "league/live_fetch.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/this_coro.hpp>
#include <memory>
#include <system_error>
#include <utility>
#include <variant>

#include "support/runtime.hpp"

namespace corvantis::league {

namespace {

using support::HttpErrorKind;

// One document's outcome, tagged with which document it is.
using Document = std::variant<live::Active, std::vector<live::Player>, live::Game>;
using DocumentResult = LiveResult<Document>;

// Capacity three: every fetch sends once without waiting, even after the reader stopped
// listening at the first failure.
using Outcomes = asio::experimental::concurrent_channel<void(std::error_code, DocumentResult)>;

// Gives the three readers one result type. The parser's diagnostic is dropped, and a refused body
// counts as unavailable rather than waiting, because something did answer.
template <class Record>
DocumentResult read_document(std::string_view body, Result<Record> (*reader)(std::string_view)) {
    auto record = reader(body);
    if (!record) {
        return std::unexpected(LiveFailure::unavailable);
    }
    return Document(std::move(*record));
}

// The names must match the list in fetch_live_data. Whatever is not one of the first two is read
// as the game document, so a further name would need its own branch here.
DocumentResult read_named(std::string_view name, std::string_view body) {
    if (name == "activeplayer") {
        return read_document(body, &live::read_active);
    }
    if (name == "playerlist") {
        return read_document(body, &live::read_players);
    }
    return read_document(body, &live::read_game);
}

asio::awaitable<DocumentResult> fetch_document(support::HttpClient http, std::string url,
                                               std::string name) {
    auto request = http.new_request("GET", std::move(url));
    auto response = co_await http.dispatch_request(std::move(request));
    if (!response) {
        co_return std::unexpected(sort_http_failure(response.error()));
    }
    // Sorted before the body is touched, so a 404 gives waiting whatever text comes with it.
    if (auto failure = sort_status(response->status())) {
        co_return std::unexpected(*failure);
    }
    // Refuses an oversized body before reading it: a declared 262144 goes on, 262145 stops here. A
    // response that declares no length is left to the limit passed to read_body.
    if (auto declared = response->content_length(); declared && *declared > live::document_limit) {
        co_return std::unexpected(LiveFailure::unavailable);
    }
    auto body = co_await support::read_body(*response, live::document_limit);
    if (!body) {
        co_return std::unexpected(LiveFailure::unavailable);
    }
    co_return read_named(name, *body);
}

// Parameters are taken by value because this coroutine runs detached and can outlive the frame of
// fetch_live_data; references would dangle once that frame has returned.
asio::awaitable<void> fetch_into(std::shared_ptr<Outcomes> outcomes, support::HttpClient http,
                                 std::string url, std::string name) {
    // Starts as a failure so that an exception still leaves something to send. Without that send
    // the reader could wait for an outcome that never comes.
    DocumentResult outcome = std::unexpected(LiveFailure::unavailable);
    try {
        auto fetch = fetch_document(std::move(http), std::move(url), std::move(name));
        outcome = co_await std::move(fetch);
    } catch (...) {
        // Nothing may escape a fetch nobody awaits; a fetch that broke is an unusable reading.
    }
    // The error code is always empty here, since a document's failure travels inside the outcome;
    // an error seen by the receiver therefore concerns the channel itself.
    outcomes->try_send(std::error_code{}, std::move(outcome));
}

}  // namespace

std::string_view to_string(LiveFailure failure) {
    return failure == LiveFailure::waiting ? "waiting" : "unavailable";
}

LiveFailure sort_http_failure(const support::HttpError& error) {
    switch (error.kind) {
        case HttpErrorKind::connect_refused:
        case HttpErrorKind::connect_timeout:
            return LiveFailure::waiting;
        default:
            return LiveFailure::unavailable;
    }
}

std::optional<LiveFailure> sort_status(int status) {
    if (status == 404) {
        return LiveFailure::waiting;
    }
    if (status < 200 || status > 299) {
        return LiveFailure::unavailable;
    }
    return std::nullopt;
}

asio::awaitable<LiveResult<live::Reading>> fetch_live_data(const support::HttpClient& http,
                                                           std::string base_url) {
    auto executor = co_await asio::this_coro::executor;
    // The capacity, the list of names and the bound of the receive loop must agree. With less room
    // try_send could drop an outcome, and a higher bound would wait for one nobody sends.
    auto outcomes = std::make_shared<Outcomes>(executor, 3);
    for (const char* name : {"activeplayer", "playerlist", "gamestats"}) {
        // Each fetch keeps the channel and a copy of the client, so one abandoned below runs to
        // its own end and its outcome is dropped.
        asio::co_spawn(executor, fetch_into(outcomes, http, base_url + name, name), asio::detached);
    }
    live::Reading reading;
    // Each fetch sends exactly once, so three successes mean that every member of the reading was
    // filled.
    for (int received = 0; received < 3; ++received) {
        auto [error, outcome] = co_await outcomes->async_receive(support::use_tuple);
        if (error) {
            co_return std::unexpected(LiveFailure::unavailable);
        }
        if (!outcome) {
            co_return std::unexpected(outcome.error());
        }
        // The variant is moved in, so the parameter is an rvalue reference and the type has to be
        // decayed before it is compared.
        std::visit(
            [&reading](auto&& document) {
                using T = std::decay_t<decltype(document)>;
                if constexpr (std::is_same_v<T, live::Active>) {
                    reading.active = std::move(document);
                } else if constexpr (std::is_same_v<T, live::Game>) {
                    reading.game = std::move(document);
                } else {
                    reading.players = std::move(document);
                }
            },
            std::move(*outcome));
    }
    co_return reading;
}

}  // namespace corvantis::league
