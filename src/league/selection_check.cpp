/*
 * Makes two requests in turn, game flow and then champion select, and joins both answers into one
 * game context that is compared with the caller's ids. The first step to fail ends the coroutine:
 * an error from a call is passed on as it came, an unreadable answer becomes a fixed sentence.
 */
#include "league/selection_check.hpp"

#include <string>

#include "league/client_call.hpp"
#include "league/client_records.hpp"
#include "league/game_context.hpp"

namespace corvantis::league {

asio::awaitable<Status> check_selection(ClientLink& link, std::uint64_t session_id,
                                        std::uint32_t champion_id) {
    auto flow_answer = co_await client_call(link, "GET", "/lol-gameflow/v1/session");
    if (!flow_answer) {
        co_return fail(std::move(flow_answer.error()));
    }
    auto flow = flow_of(*flow_answer);
    if (!flow) {
        co_return fail(std::string(sentence_invalid_game_context));
    }
    auto session_answer = co_await client_call(link, "GET", "/lol-champ-select/v1/session");
    if (!session_answer) {
        co_return fail(std::move(session_answer.error()));
    }
    auto session = session_of(*session_answer);
    if (!session) {
        co_return fail(std::string(sentence_invalid_selection));
    }
    const auto context = derive_game_context(std::move(*session), *flow);
    if (!context) {
        co_return fail(std::string(sentence_no_champ_select));
    }
    // All three must hold: with session 7 and champion 22 expected, champion 22 in session 8 still
    // counts as changed.
    if (!context->selected || context->sessionId != session_id ||
        context->championId != champion_id) {
        co_return fail(std::string(sentence_selection_changed));
    }
    co_return Status{};
}

}  // namespace corvantis::league
