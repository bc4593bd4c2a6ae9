/*
 * Carries out an install of the offer kept by the last check: download, second permission check,
 * saving the preferences, then the installer. run_install_update makes the early refusals, holds
 * the gate's lock across all of install_offer and gives the answer, while install_offer just
 * returns a sentence or nothing. The blocking steps run on the pool one at a time, each awaited,
 * so their lambdas may refer to locals of the suspended coroutine.
 */
#include <memory>
#include <optional>
#include <string>

#include "core/command_arguments.hpp"
#include "core/companion_state.hpp"
#include "core/preferences_file.hpp"
#include "core/shared_states.hpp"
#include "core/update_commands.hpp"
#include "core/update_rules.hpp"
#include "support/runtime.hpp"

namespace corvantis::core {

namespace {

using Refusal = std::optional<std::string_view>;

// Reads the live state under a short hold of the Companion lock.
Refusal check_install_allowed(shell::Shell& shell) {
    auto guard = companion_of(shell).lock();
    // A state that cannot be read counts as a refusal, not as leave to install.
    if (!guard) {
        return sentence_companion_unavailable;
    }
    return install_refusal(**guard);
}

// Blocking: the pool's. The lock is taken and released on the same thread.
Status save_preferences(shell::Shell& shell) {
    auto guard = companion_of(shell).lock();
    if (!guard) {
        return fail(std::string(sentence_companion_unavailable));
    }
    // The guard is held until the store has returned, so the preferences cannot change under it;
    // other users of the lock wait that long.
    return store_preferences(shell, (*guard)->preferences);
}

// Steps between taking the gate and answering; none means the installer started.
asio::awaitable<std::optional<std::string>> install_offer(shell::Shell& shell,
                                                          shell::UpdateOffer offer) {
    auto& pool = shell.runtime().blocking_pool();
    auto build = [&shell] { return shell.build_updater(update_check_limit); };
    auto updater = co_await support::run_blocking(pool, std::move(build));
    if (!updater) {
        co_return std::string(sentence_updates_cannot_start);
    }
    // The offer is this coroutine's own copy, so the longer limit does not reach the one in the
    // gate. The updater was built with the 15 second check limit; the download gets 180.
    offer.timeout = update_download_limit;

    auto download = [&shell, &offer, &updater] {
        UpdateProgress progress;
        auto on_chunk = [&](std::size_t chunk, std::optional<std::uint64_t> total) {
            // With a total of 1000 bytes, a first chunk of 5 is 0 percent and sends nothing; 5
            // more make 1 percent and send "1".
            if (auto percent = progress.on_chunk(chunk, total)) {
                // A page that misses one percent is no reason to stop the download.
                (void)shell.emit_to(shell::main_window, update_progress_event,
                                    std::to_string(*percent));
            }
        };
        return (*updater)->download(offer, on_chunk);
    };
    auto package = co_await support::run_blocking(pool, std::move(download));
    if (!package) {
        co_return std::string(sentence_download_failed);
    }

    // The first check may be minutes old after a long download, and a game may have started since,
    // so the state is read again.
    if (auto refused = check_install_allowed(shell)) {
        co_return std::string(*refused);
    }
    // Saving comes before the installer, so a failed save ends the attempt with nothing started.
    auto save = [&shell] { return save_preferences(shell); };
    if (auto saved = co_await support::run_blocking(pool, std::move(save)); !saved) {
        co_return std::move(saved.error());
    }

    auto install = [&offer, &updater, &package] { return (*updater)->install(offer, *package); };
    if (auto started = co_await support::run_blocking(pool, std::move(install)); !started) {
        co_return std::string(sentence_install_failed);
    }
    co_return std::nullopt;
}

}  // namespace

asio::awaitable<void> run_install_update(shell::Shell& shell, shell::Invocation invocation) {
    UpdateGate* gate = take_update_inputs(shell, invocation);
    if (gate == nullptr) {
        co_return;
    }
    if (auto refused = check_install_allowed(shell)) {
        invocation.reply.reject(std::string(*refused));
        co_return;
    }
    auto held = gate->lock.try_lock();
    if (!held) {
        invocation.reply.reject(std::string(sentence_update_busy));
        co_return;
    }
    const auto& last = gate->last;
    // No check so far and a check that found nothing get the same sentence.
    if (!last || !last->update) {
        held->unlock();
        invocation.reply.reject(std::string(sentence_check_first));
        co_return;
    }
    // The last check's offer whatever its age; the check itself stays as it was.
    auto refused = co_await install_offer(shell, *last->update);
    // Unlocked before answering, so a page that calls again on the answer is not told that this
    // install is still busy.
    held->unlock();
    if (refused) {
        invocation.reply.reject(std::move(*refused));
    } else {
        invocation.reply.resolve("null");
    }
}

}  // namespace corvantis::core
