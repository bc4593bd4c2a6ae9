/*
 * Routes a page command by name to the code that runs it. dispatch_command searches the
 * synchronous table, then the asynchronous one. A synchronous wrapper takes its state and
 * arguments from the invocation, calls the body and passes the outcome to answer, while an
 * asynchronous body becomes a runtime task that owns the invocation. Input that cannot be taken is
 * refused, whereas a failure reported by the body is rejected with its own sentence. No wrapper
 * takes Companion's lock itself.
 */
#include "core/commands.hpp"

#include <array>
#include <asio/awaitable.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/close_behaviour.hpp"
#include "core/command_arguments.hpp"
#include "core/companion_state.hpp"
#include "core/loadout_commands.hpp"
#include "core/overlay_control.hpp"
#include "core/overlay_regions.hpp"
#include "core/preferences_json.hpp"
#include "core/reference_cache.hpp"
#include "core/reference_command.hpp"
#include "core/set_preferences.hpp"
#include "core/state_commands.hpp"
#include "core/update_commands.hpp"
#include "support/runtime.hpp"

namespace corvantis::core {

namespace {

using shell::Invocation;
using shell::Shell;

// Turns a body's outcome into the one reply: a value, or the body's own sentence.
void answer(Invocation& invocation, const Status& status) {
    // A Status carries no value, so success is sent as the text null to settle the page's call.
    if (status) {
        invocation.reply.resolve("null");
    } else {
        invocation.reply.reject(status.error());
    }
}

void answer(Invocation& invocation, Result<std::string> text) {
    // The text goes to resolve as it stands; nothing here quotes or encodes it. The body's return
    // type selects this overload or the one above.
    if (text) {
        invocation.reply.resolve(std::move(*text));
    } else {
        invocation.reply.reject(std::move(text.error()));
    }
}

// Takes the inputs in order; the first that cannot be taken is refused by the shell.
#define TAKE(name, expression)                            \
    auto name = (expression);                             \
    if (!name) {                                          \
        invocation.reply.refuse(std::move(name.error())); \
        return;                                           \
    }

void run_get_state(Shell& shell, Invocation& invocation) {
    TAKE(companion, command_state_argument<Companion>(shell, invocation, "companion"));
    // TAKE leaves a Result holding a pointer, so the first star reaches the pointer and the second
    // the Companion. Plain arguments need only one.
    answer(invocation, get_state(**companion));
}

void run_set_overlay_visible(Shell& shell, Invocation& invocation) {
    TAKE(companion, command_state_argument<Companion>(shell, invocation, "companion"));
    // Order decides which refusal is sent: with Companion unregistered and "visible" missing as
    // well, the page hears only about the state.
    TAKE(visible, command_argument<bool>(invocation, "visible"));
    answer(invocation, set_overlay_visibility(shell, **companion, *visible));
}

void run_set_preview(Shell& shell, Invocation& invocation) {
    TAKE(companion, command_state_argument<Companion>(shell, invocation, "companion"));
    TAKE(enabled, command_argument<bool>(invocation, "enabled"));
    answer(invocation, set_preview(shell, **companion, *enabled));
}

// toggle_edit, reset_overlay, open_augments: the application handle and Companion only.
template <Status (*Operation)(Shell&, Companion&)>
void run_overlay_operation(Shell& shell, Invocation& invocation) {
    // The body is a template argument, not a captured value, so each instantiation is a plain
    // function whose address fits SyncBody.
    TAKE(companion, command_state_argument<Companion>(shell, invocation, "companion"));
    answer(invocation, Operation(shell, **companion));
}

void run_set_augment_choices(Shell& shell, Invocation& invocation) {
    TAKE(companion, command_state_argument<Companion>(shell, invocation, "companion"));
    TAKE(ids, command_argument<std::vector<std::string>>(invocation, "ids"));
    answer(invocation, set_augment_choices(shell, **companion, std::move(*ids)));
}

void run_set_preferences(Shell& shell, Invocation& invocation) {
    TAKE(companion, command_state_argument<Companion>(shell, invocation, "companion"));
    TAKE(patch, command_argument<Patch>(invocation, "patch"));
    // An absent or null pinReference gives an empty optional, not a refusal, so *pin passes on
    // three cases: not given, false and true.
    TAKE(pin, optional_command_argument<bool>(invocation, "pinReference"));
    answer(invocation, set_preferences(shell, **companion, *patch, *pin));
}

// close_companion and set_overlay_regions take their own inputs from the whole invocation.
void run_close_companion(Shell& shell, Invocation& invocation) {
    close_companion(shell, invocation);
}

void run_set_overlay_regions(Shell& shell, Invocation& invocation) {
    TAKE(hit_regions, command_state_argument<HitRegions>(shell, invocation, "hitRegions"));
    TAKE(regions, command_argument<Regions>(invocation, "regions"));
    // The calling window is passed along with the regions, and the same window has its content
    // region set below.
    auto stored = set_overlay_regions(invocation.window, **hit_regions, *regions);
    // Regions that were not stored leave the window's content region untouched.
    if (stored) {
        // Only the card is drawn; where the desktop cannot show see-through windows the rest
        // of the overlay would cover the game. A shell that cannot cut the window leaves it.
        const auto part = [](const Rect& rect) {
            return shell::LogicalRect{rect.x, rect.y, rect.width, rect.height};
        };
        (void)shell.set_content_region(invocation.window,
                                       {part(regions->panel), part(regions->lock)});
    }
    // Reports only whether the regions were stored; the result of setting the content region does
    // not affect the reply.
    answer(invocation, stored);
}

void run_cache_reference(Shell& shell, Invocation& invocation) {
    // No managed state is taken here, so only a missing or ill-typed argument can refuse the call.
    TAKE(champion, command_argument<std::uint32_t>(invocation, "championId"));
    TAKE(reference, command_argument<Cached>(invocation, "reference"));
    answer(invocation, cache_reference(shell, *champion, *reference));
}

void run_cached_reference(Shell& shell, Invocation& invocation) {
    TAKE(champion, command_argument<std::uint32_t>(invocation, "championId"));
    answer(invocation, cached_reference(shell, *champion));
}

void run_set_recording_shortcut(Shell& shell, Invocation& invocation) {
    TAKE(companion, command_state_argument<Companion>(shell, invocation, "companion"));
    TAKE(enabled, command_argument<bool>(invocation, "enabled"));
    answer(invocation, set_recording_shortcut(**companion, *enabled));
}

#undef TAKE

// The asynchronous bodies take their own inputs inside their task and reply there.
using SyncBody = void (*)(Shell&, Invocation&);
using AsyncBody = asio::awaitable<void> (*)(Shell&, Invocation);

struct SyncCommand {
    std::string_view name;
    SyncBody body;
};

// The body takes its Invocation by value because a coroutine keeps its parameters in its own
// frame, which outlasts dispatch_command. Shell stays a reference, so it must outlive the task.
struct AsyncCommand {
    std::string_view name;
    AsyncBody body;
};

// Keep the size equal to the number of entries. Too small a size does not compile, but too large a
// one adds entries with an empty name and a null body, which an empty command name would match and
// call.
constexpr std::array<SyncCommand, 13> sync_commands{{
    {"get_state", &run_get_state},
    {"set_overlay_visible", &run_set_overlay_visible},
    {"set_preview", &run_set_preview},
    {"toggle_edit", &run_overlay_operation<&toggle_overlay_edit>},
    {"reset_overlay", &run_overlay_operation<&reset_overlay>},
    {"set_augment_choices", &run_set_augment_choices},
    {"open_augments", &run_overlay_operation<&open_augment_comparison>},
    {"set_preferences", &run_set_preferences},
    {"close_companion", &run_close_companion},
    {"set_overlay_regions", &run_set_overlay_regions},
    {"cache_reference", &run_cache_reference},
    {"cached_reference", &run_cached_reference},
    {"set_recording_shortcut", &run_set_recording_shortcut},
}};

// A name must not also stand in the synchronous table, since that one is searched first and would
// hide the entry here.
constexpr std::array<AsyncCommand, 5> async_commands{{
    {"prepare_loadout", &run_prepare_loadout},
    {"import_loadout", &run_import_loadout},
    {"refresh_reference", &run_refresh_reference},
    {"check_update", &run_check_update},
    {"install_update", &run_install_update},
}};

}  // namespace

// True means only that the name was found: a call that is refused or rejected still returns true,
// so the caller must not reply again.
bool dispatch_command(Shell& shell, Invocation& invocation) {
    for (const auto& command : sync_commands) {
        if (command.name == invocation.command) {
            command.body(shell, invocation);
            return true;
        }
    }
    // For example, check_update passes all 13 synchronous entries and two asynchronous ones
    // without a match, then is spawned from the fourth.
    for (const auto& command : async_commands) {
        if (command.name == invocation.command) {
            // The task owns the call from here and is never awaited.
            shell.runtime().spawn(command.body(shell, std::move(invocation)));
            return true;
        }
    }
    return false;
}

}  // namespace corvantis::core
