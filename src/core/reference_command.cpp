/*
 * Answers one shell command: the arguments are taken one after another, the fetch is awaited, and
 * each return path settles the invocation's reply. A missing argument ends in refuse, a failed
 * fetch in reject with its sentence, and a finished fetch in resolve with JSON text.
 */
#include "core/reference_command.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include "core/command_arguments.hpp"
#include "core/reference_cache.hpp"
#include "core/reference_fetch.hpp"

namespace corvantis::core {

asio::awaitable<void> run_refresh_reference(shell::Shell& shell, shell::Invocation invocation) {
    auto store = command_state_argument<ReferenceStore>(shell, invocation, "store");
    if (!store) {
        invocation.reply.refuse(std::move(store.error()));
        co_return;
    }
    auto champion = command_argument<std::uint32_t>(invocation, "championId");
    if (!champion) {
        invocation.reply.refuse(std::move(champion.error()));
        co_return;
    }
    auto use_cache = command_argument<bool>(invocation, "useCache");
    if (!use_cache) {
        invocation.reply.refuse(std::move(use_cache.error()));
        co_return;
    }
    auto outcome = co_await refresh_reference(shell, **store, *champion, *use_cache);
    if (!outcome) {
        invocation.reply.reject(std::move(outcome.error()));
        co_return;
    }
    std::string text;
    text.reserve(128);
    // A pack parsed from the body and a visible-text tag are always valid UTF-8.
    if (!*outcome || !write_cached(**outcome, text)) {
        // A null answer, such as a 304 without a local copy, still counts as success, so the reply
        // is the JSON text null. The assignment also replaces whatever a failed write left in the
        // buffer.
        text = "null";
    }
    invocation.reply.resolve(std::move(text));
}

}  // namespace corvantis::core
