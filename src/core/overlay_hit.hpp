#pragma once

// The overlay's hit test: many times a second it compares the cursor with the card and its
// lock button, makes the overlay click-through everywhere except over the lock button (nowhere
// in edit mode) and tells the overlay page whether the cursor is over the card.

#include <asio/awaitable.hpp>
#include <chrono>
#include <optional>

#include "core/overlay_regions.hpp"
#include "shell/shell.hpp"

namespace corvantis::core {

inline constexpr std::chrono::milliseconds hit_period_shown{32};
inline constexpr std::chrono::milliseconds hit_period_hidden{250};

struct OverlayFlags {
    bool visible = false;
    bool editing = false;
};

// What one tick applied: click-through is switched again only when this changes.
struct HitTriple {
    bool interactive = false;
    bool editing = false;
    bool visible = false;
    friend bool operator==(const HitTriple&, const HitTriple&) = default;
};

// The task's own memory from tick to tick.
struct HitMemory {
    bool hover = false;
    std::optional<HitTriple> applied;
};

// Everything a tick measured.
struct HitView {
    OverlayFlags flags;
    Regions regions;
    shell::CursorPosition cursor;
    shell::PhysicalPosition inner;
    double scale = 1.0;
};

struct HitOutcome {
    bool hover = false;
    bool interactive = false;
    friend bool operator==(const HitOutcome&, const HitOutcome&) = default;
};

// Edges count as inside; an empty rectangle holds no point.
bool rect_holds(const Rect& rect, double x, double y);

HitOutcome hit_test(const HitView& view);

// Whether a left click that no window of the program received was on the lock button of the
// shown overlay outside edit mode: another program held the pointer (a game under Wine confines
// it to its window), and the player meant the lock button.
bool missed_click_enters_edit(const HitView& view);

// The shell's missed clicks: one on the lock button enters edit mode as the button would.
// [main thread]
void handle_missed_click(shell::Shell& shell, shell::CursorPosition at);

// Sleep after a tick that read these flags (none: the state was unknown).
std::chrono::milliseconds hit_sleep(std::optional<OverlayFlags> flags);

// One tick against the shell: reads the state, measures, switches click-through and sends
// "overlay-hover" only on a change. Answers the flags it read, for the sleep.
std::optional<OverlayFlags> run_hit_tick(shell::Shell& shell, HitMemory& memory);

// Runs ticks for the life of the process; relies on Companion and HitRegions being registered.
asio::awaitable<void> overlay_hit_task(shell::Shell& shell);

}  // namespace corvantis::core
