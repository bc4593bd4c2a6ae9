#include "core/overlay_hit.hpp"

#include "core/companion_state.hpp"
#include "core/overlay_control.hpp"
#include "support/clock.hpp"

namespace corvantis::core {

namespace {

std::optional<OverlayFlags> read_flags(shell::Shell& shell) {
    auto* companion = shell.find_managed_state<Companion>();
    if (!companion) {
        return std::nullopt;
    }
    auto guard = companion->lock();
    if (!guard) {
        return std::nullopt;
    }
    return OverlayFlags{(*guard)->visible, (*guard)->editing};
}

std::optional<Regions> read_regions(shell::Shell& shell) {
    auto* regions = shell.find_managed_state<HitRegions>();
    if (!regions) {
        return std::nullopt;
    }
    auto guard = regions->lock();
    if (!guard) {
        return std::nullopt;
    }
    return **guard;
}

// The measurements of one tick; none when any of them is missing. A hidden overlay is never
// hovered wherever the cursor is, so its tick skips the one query that costs a round trip to
// the display server.
// `at`: a pointer place measured already, used in place of a new query.
std::optional<HitView> measure(shell::Shell& shell, OverlayFlags flags,
                               std::optional<shell::CursorPosition> at = std::nullopt) {
    if (!shell.has_window(shell::overlay_window_label)) {
        return std::nullopt;
    }
    auto regions = read_regions(shell);
    auto cursor = at              ? Result<shell::CursorPosition>{*at}
                  : flags.visible ? shell.cursor_position()
                                  : Result<shell::CursorPosition>{};
    auto inner = shell.inner_position(shell::overlay_window_label);
    auto scale = shell.scale_factor(shell::overlay_window_label);
    if (!regions || !cursor || !inner || !scale) {
        return std::nullopt;
    }
    return HitView{flags, *regions, *cursor, *inner, *scale};
}

}  // namespace

bool rect_holds(const Rect& rect, double x, double y) {
    return rect.width > 0 && rect.height > 0 && rect.x <= x && x <= rect.x + rect.width &&
           rect.y <= y && y <= rect.y + rect.height;
}

HitOutcome hit_test(const HitView& view) {
    if (!view.flags.visible) {
        return {};
    }
    const double x = (view.cursor.x - view.inner.x) / view.scale;
    const double y = (view.cursor.y - view.inner.y) / view.scale;
    return {rect_holds(view.regions.panel, x, y),
            view.flags.editing || rect_holds(view.regions.lock, x, y)};
}

bool missed_click_enters_edit(const HitView& view) {
    return view.flags.visible && !view.flags.editing && hit_test(view).interactive;
}

void handle_missed_click(shell::Shell& shell, shell::CursorPosition at) {
    auto* companion = shell.find_managed_state<Companion>();
    const auto flags = read_flags(shell);
    if (!companion || !flags) {
        return;
    }
    const auto view = measure(shell, *flags, at);
    if (view && missed_click_enters_edit(*view)) {
        // No page call waits for an answer, so a failure has nowhere to be shown.
        (void)toggle_overlay_edit(shell, *companion);
    }
}

std::chrono::milliseconds hit_sleep(std::optional<OverlayFlags> flags) {
    return flags && flags->visible ? hit_period_shown : hit_period_hidden;
}

std::optional<OverlayFlags> run_hit_tick(shell::Shell& shell, HitMemory& memory) {
    const auto flags = read_flags(shell);
    if (!flags) {
        return flags;
    }
    const auto view = measure(shell, *flags);
    if (!view) {
        return flags;
    }
    const HitOutcome outcome = hit_test(*view);
    const HitTriple triple{outcome.interactive, flags->editing, flags->visible};
    if (memory.applied != triple &&
        shell.set_ignore_cursor_events(shell::overlay_window_label, !outcome.interactive)) {
        memory.applied = triple;
    }
    if (outcome.hover != memory.hover) {
        // A failed send is not retried until the hover changes again.
        (void)shell.emit_to(shell::overlay_window_label, "overlay-hover",
                            outcome.hover ? "true" : "false");
        memory.hover = outcome.hover;
    }
    return flags;
}

asio::awaitable<void> overlay_hit_task(shell::Shell& shell) {
    HitMemory memory;
    for (;;) {
        const auto flags = run_hit_tick(shell, memory);
        co_await support::pause_for(hit_sleep(flags));
    }
}

}  // namespace corvantis::core
