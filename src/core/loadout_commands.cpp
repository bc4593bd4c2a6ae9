/*
 * Runs the two loadout commands as coroutines that turn an Invocation into a call of the league
 * code and its result into a reply. Inputs are read first, and the first one that fails ends the
 * coroutine before any league work starts. What the league code needs from the shell is handed
 * over as callables, which it can run while the command is under way.
 */
#include "core/loadout_commands.hpp"

#include <string>
#include <utility>

#include "core/command_arguments.hpp"
#include "core/companion_state.hpp"
#include "core/shared_states.hpp"
#include "league/import_settings.hpp"
#include "league/loadout_import.hpp"
#include "support/runtime.hpp"

namespace corvantis::core {

namespace {

using shell::Invocation;
using shell::Shell;

// Each loadout command makes a link of its own, never the polling task's.
league::LinkFactory link_factory(Shell& shell) {
    // The factory keeps a reference to the shell, so the shell must outlive every copy of it.
    return [&shell] { return league::new_client_link(shell.runtime().blocking_pool()); };
}

league::ImportServices import_services(Shell& shell) {
    return {
        .new_link = link_factory(shell),
        .auto_import = [&shell]() -> Result<league::AutoImport> {
            // The settings are read when the callable runs, not when the services are built, so a
            // change made in between counts. The lock is held only until the two settings are
            // copied out.
            auto guard = companion_of(shell).lock();
            if (!guard) {
                return fail(std::string(league::sentence_settings_unavailable));
            }
            const auto& preferences = (**guard).preferences;
            return league::AutoImport{preferences.autoRunes, preferences.autoSpells};
        },
        .roaming_folder = [&shell] { return shell.roaming_data_folder(); },
    };
}

}  // namespace

// A macro and not a function, because `co_return` has to leave the calling coroutine. It expects a
// variable called `invocation` in scope and leaves `name` as the wrapper, so the value itself is
// read as `*name`.
#define TAKE(name, expression)                            \
    auto name = (expression);                             \
    if (!name) {                                          \
        invocation.reply.refuse(std::move(name.error())); \
        co_return;                                        \
    }

// Inputs that cannot be taken are answered with `refuse`, a failure of the league call with
// `reject`.
asio::awaitable<void> run_prepare_loadout(Shell& shell, Invocation invocation) {
    TAKE(slot, command_state_argument<ImportSlot>(shell, invocation, "imports"));
    TAKE(session, command_argument<std::uint64_t>(invocation, "sessionId"));
    TAKE(champion, command_argument<std::uint32_t>(invocation, "championId"));
    // Made in a statement of its own before it is awaited: g++ 12 destroys a temporary with a
    // non-trivial destructor twice when it stands in a co_await expression.
    auto task =
        league::prepare_loadout((*slot)->parts(), link_factory(shell),
                                invocation.window == shell::main_window, *session, *champion);
    auto prepared = co_await std::move(task);
    if (prepared) {
        // The reply is JSON text; success has no value to report here, hence null.
        invocation.reply.resolve("null");
    } else {
        invocation.reply.reject(std::move(prepared.error()));
    }
}

asio::awaitable<void> run_import_loadout(Shell& shell, Invocation invocation) {
    TAKE(slot, command_state_argument<ImportSlot>(shell, invocation, "imports"));
    TAKE(session, command_argument<std::uint64_t>(invocation, "sessionId"));
    TAKE(champion, command_argument<std::uint32_t>(invocation, "championId"));
    TAKE(runes, optional_command_argument<league::Runes>(invocation, "runes"));
    TAKE(spells, optional_command_argument<league::SpellPair>(invocation, "spells"));
    // Built from copies of the taken values, so the request does not depend on the wrappers above.
    league::ImportRequest request{
        .from_main_window = invocation.window == shell::main_window,
        .sessionId = *session,
        .championId = *champion,
        .runes = *runes,
        .spells = *spells,
    };
    // Kept in a named local before the await for the same reason as in run_prepare_loadout.
    // `request` is moved from here and must not be read afterwards.
    auto task =
        league::import_loadout((*slot)->parts(), import_services(shell), std::move(request));
    auto status = co_await std::move(task);
    if (status) {
        invocation.reply.resolve(nlohmann::json(*status).dump());
    } else {
        invocation.reply.reject(std::move(status.error()));
    }
}

#undef TAKE

}  // namespace corvantis::core
