#pragma once

// Windows the program stacks and places itself (the overlay): kept above every other window,
// a focused fullscreen one included, and never framed, placed or focused by the window manager
// while they take no keyboard focus. Internal to the GTK shell; X11 only.

#include <vector>

#include "config/app_context.hpp"
#include "shell/shell.hpp"

namespace corvantis::shell::gtk {

struct NativeWindow;

// An always-on-top window without decorations that takes no focus at start.
bool stacked_by_program(const config::WindowConfig& config);

// Realizes the window unmanaged and starts keeping it on top. Once, before it is first shown.
void start_program_stacking(NativeWindow& window);

// Shows the window at the place the program last gave it or saw it at.
void show_window(NativeWindow& window);
void hide_window(NativeWindow& window);
// A stacked window that takes focus is handed to the window manager, which alone can focus
// and drag it; one that takes none is taken back. Either way it keeps its place.
void set_window_focusable(NativeWindow& window, bool focusable);
// Mapped managed, the window is held at its place for a while against the manager's moves;
// a drag or a new place from the program ends that or starts it anew.
void watch_place(NativeWindow& window);
void stop_watching_place(NativeWindow& window);
// The player drags the window: where it is left is its place from now on.
void moved_by_player(NativeWindow& window);
void set_content_region(NativeWindow& window, std::vector<LogicalRect> parts);

}  // namespace corvantis::shell::gtk
