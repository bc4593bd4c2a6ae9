#pragma once

// What the pieces of the program's stacking (program_stacking.hpp) share: the unmanaged
// window's stacking and shapes, its hand-over to the manager and back, the focus handed back
// and the place kept. Internal to them.

#include <gtk/gtk.h>

#include "shell/gtk/native_window.hpp"
#include "shell/gtk/xlib.hpp"

namespace corvantis::shell::gtk {

inline GdkWindow* own_window(NativeWindow& native) {
    return gtk_widget_get_window(GTK_WIDGET(native.window));
}

// The unmanaged window's stacking and shapes (unmanaged_stacking.cpp).
void apply_shape(NativeWindow& native);
void pace_frames_when_managed(NativeWindow& native);

// The unmanaged window's show and hide (stacked_show_hide.cpp): once mapped it stays mapped,
// emptied while hidden. Unmapped and filled again only to be handed to the manager.
void keep_mapped(NativeWindow& native);  // once, at the start
void map_emptied(NativeWindow& native);
void unmap_emptied(NativeWindow& native);

// The compositor's stacking nudged after the unmanaged window is mapped anew
// (stacking_nudge.cpp).
void start_stacking_nudge(NativeWindow& native);  // once, at the start
void nudge_stacking(NativeWindow& native);

// The hand-over to the manager (manager_handover.cpp): whose dialog the window is, if anyone's.
void set_owner(NativeWindow& native, Window owner);

// The game's dialog only where needed (game_dialog.cpp). Once the window handed to the manager
// is shown, it becomes the dialog of the fullscreen game it took the focus from if the manager
// keeps that game above it; and is no one's again if the game minimizes.
void watch_stacking_over_game(NativeWindow& native);
void follow_minimized_game(NativeWindow& native);

// The focus handed back (focus_handback.cpp). Shown managed, the window takes the focus: the
// window that had it is noted first, and given it back once the managed window is unmapped.
void note_focus_before(NativeWindow& native);
Window focus_to_give_back(NativeWindow& native);
void give_focus_back(NativeWindow& native, Window to);

// The place kept (place_kept.cpp).
void keep_place(NativeWindow& native);
void follow_place_changes(NativeWindow& native);

}  // namespace corvantis::shell::gtk
