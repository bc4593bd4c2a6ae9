/*
 * Answers an update check from the stored result while that is fresh, and otherwise asks the
 * updater on the blocking pool. run_check_update lets take_update_inputs settle the gate and the
 * caller, then tries the gate's lock and keeps it across the wait, so a second call meanwhile is
 * turned away as busy instead of queueing. The result is stored in the gate, where
 * run_install_update finds its offer.
 */
#include <memory>
#include <string>

#include "core/command_arguments.hpp"
#include "core/shared_states.hpp"
#include "core/update_commands.hpp"
#include "core/update_rules.hpp"
#include "support/runtime.hpp"

namespace corvantis::core {

namespace {

// Keeps a missing updater apart from a failed check because each gets its own sentence. The offer
// has meaning for checked alone, where an empty one means there is nothing to install.
struct CheckOutcome {
    enum class Kind { no_updater, failed, checked } kind = Kind::failed;
    std::optional<shell::UpdateOffer> offer;
};

// Blocking: the pool's.
CheckOutcome build_and_check(shell::Shell& shell) {
    auto updater = shell.build_updater(update_check_limit);
    if (!updater) {
        return {CheckOutcome::Kind::no_updater, std::nullopt};
    }
    auto checked = (*updater)->check();
    if (!checked) {
        return {CheckOutcome::Kind::failed, std::nullopt};
    }
    return {CheckOutcome::Kind::checked, std::move(*checked)};
}

}  // namespace

UpdateGate* take_update_inputs(shell::Shell& shell, shell::Invocation& invocation) {
    auto gate = command_state_argument<UpdateGate>(shell, invocation, "gate");
    if (!gate) {
        invocation.reply.refuse(std::move(gate.error()));
        return nullptr;
    }
    if (invocation.window != shell::main_window) {
        invocation.reply.reject(std::string(sentence_updates_main_only));
        return nullptr;
    }
    return *gate;
}

asio::awaitable<void> run_check_update(shell::Shell& shell, shell::Invocation invocation) {
    UpdateGate* gate = take_update_inputs(shell, invocation);
    if (gate == nullptr) {
        co_return;
    }
    auto held = gate->lock.try_lock();
    if (!held) {
        invocation.reply.reject(std::string(sentence_update_busy));
        co_return;
    }
    UpdateGate& state = *gate;
    if (!state.last || !check_is_fresh(*state.last, state.now())) {
        auto work = [&shell] { return build_and_check(shell); };
        CheckOutcome outcome =
            co_await support::run_blocking(shell.runtime().blocking_pool(), std::move(work));
        std::optional<std::string_view> refusal;
        switch (outcome.kind) {
            case CheckOutcome::Kind::no_updater:
                refusal = sentence_updates_cannot_start;
                break;
            case CheckOutcome::Kind::failed:
                refusal = sentence_check_failed;
                break;
            case CheckOutcome::Kind::checked:
                // A refused address is not stored, so the gate keeps its earlier result. An empty
                // offer passes and is stored, which makes "no update" reusable as well.
                if (outcome.offer && !is_https_download(outcome.offer->download_url)) {
                    refusal = sentence_invalid_download;
                } else {
                    // The time is read after the wait, so the age counts from the end of the
                    // check.
                    state.last = LastUpdateCheck{state.now(), std::move(outcome.offer)};
                }
                break;
        }
        if (refusal) {
            held->unlock();
            invocation.reply.reject(std::string(*refusal));
            co_return;
        }
    }
    // The result is present here: it was either fresh or just stored, as refusals have returned.
    // The answer is built before unlocking because another call could then replace it.
    std::string answer = check_answer(*state.last);
    held->unlock();
    invocation.reply.resolve(std::move(answer));
}

}  // namespace corvantis::core
