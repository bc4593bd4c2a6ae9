#pragma once

// One configured window with its web view. Internal to the GTK shell.

#include <gtk/gtk.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/app_context.hpp"
#include "shell/event_subscriptions.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/held_events.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace corvantis::shell::gtk {

struct GdkEventRelease {
    void operator()(GdkEvent* event) const { gdk_event_free(event); }
};

struct NativeWindow {
    NativeWindow(GtkShell& owner, config::WindowConfig settings)
        : shell(owner), config(std::move(settings)) {}

    GtkShell& shell;
    config::WindowConfig config;
    // Toplevels belong to GTK; the shell never destroys them, so both live until exit.
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    EventSubscriptions subscriptions;
    std::unique_ptr<GdkEvent, GdkEventRelease> last_press;  // for start_dragging
    LogicalSize last_inner_size;
    // Where the window was last put, in physical pixels: by the configuration or a request,
    // or as last seen on screen. Answered while the window is not mapped, when the window
    // system reports no place of its own.
    PhysicalPosition placed_outer;
    PhysicalSize placed_outer_size;
    bool last_minimized = false;
    bool last_maximized = false;
    bool page_requested = false;
    // Mouse events fall through to the window below (an empty input shape).
    bool click_through = false;
    // Stacked and placed by the program (program_stacking.hpp); unmanaged while it takes no
    // focus, and then its place is its own origin, not a frame's.
    bool stacked_by_program = false;
    bool unmanaged = false;
    // Hidden while unmanaged, it stays mapped and is emptied instead (stacked_show_hide.cpp).
    bool emptied = false;
    // Unmapped and mapped again after the window is (stacking_nudge.cpp).
    GtkWindow* nudge_window = nullptr;
    guint nudge_timer = 0;
    std::size_t nudges_done = 0;
    bool releasing = false;  // from its manager, before it is mapped unmanaged
    bool show_after_release = false;
    int release_polls_done = 0;
    std::optional<PhysicalPosition> place_to_check;  // mapped managed, where it should be
    PhysicalPosition place_asked;                    // logical, as last asked of the manager
    PhysicalPosition place_seen;                     // logical, where the last correction began
    int place_corrections_done = 0;
    gint64 place_watch_until = 0;  // monotonic
    guint place_poll = 0;
    std::vector<LogicalRect> content_region;  // what the page draws
    // Whether anyone can see the window (window_sight.cpp); out of sight, a managed window's
    // page is sent only the latest state, once it shows again.
    bool in_sight = false;
    HeldEvents held;
    // Managed, it takes the focus: the window that had it then, given it back afterwards, and
    // whether that one was fullscreen, which a manager may end while another has the focus.
    unsigned long focus_before = 0;  // an X window
    bool focus_before_fullscreen = false;
    // Given back, the window is watched for a moment in case the manager moves the focus on.
    unsigned long refocus_to = 0;  // an X window
    guint refocus_poll = 0;
    int refocus_polls_done = 0;
    // Managed, whose dialog it is (an X window, or 0), and the look at the stacking that decides.
    unsigned long dialog_of = 0;
    guint stacking_poll = 0;
    int stacking_polls_done = 0;
    int game_above_seen = 0;
    // The place it had when handed to its manager, which it keeps unless the player drags it.
    PhysicalPosition place_before_managed;
    bool dragged_by_player = false;

    const std::string& label() const { return config.label; }
};

// Creates the window and its web view as configured; shows it when the configuration says so.
// The page is loaded separately (load_page).
// `related`, when given, is a window whose web process the new page shares.
std::unique_ptr<NativeWindow> create_native_window(GtkShell& shell,
                                                   const config::WindowConfig& config,
                                                   const config::AppContext& context,
                                                   const NativeWindow* related);

// Reads the window's geometry and hands it to the shell's copy.
void refresh_geometry(NativeWindow& window);
DisplayGeometry read_displays();

// Window changes, main thread.
void resize_window(NativeWindow& window, LogicalSize size);
void move_window(NativeWindow& window, PhysicalPosition outer);
void present_window(NativeWindow& window);
void set_click_through(NativeWindow& window, bool ignore);

// The page side (web_view.cpp).
void register_page_scheme(GtkShell& shell, const config::AppContext& context);
GtkWidget* create_web_view(NativeWindow& window, const config::AppContext& context,
                           const NativeWindow* related);
void load_page(NativeWindow& window, const config::AppContext& context);
void deliver_event(NativeWindow& window, const std::string& event, const std::string& payload);

}  // namespace corvantis::shell::gtk
