/*
 * Builds the GTK window around each web view and turns its signals into calls on the shell.
 * create_native_window applies the configuration, adds the view, connects the signals and only
 * then shows the window. After a change, refresh_geometry reads the window's state and hands it to
 * the shell's copy; while the window is not mapped it relies on placed_outer and
 * placed_outer_size, which resize_window and move_window update beforehand. GTK works in logical
 * pixels while the stored positions and outer sizes are physical, so values are multiplied or
 * divided by the scale factor on the way.
 */
#include "shell/gtk/native_window.hpp"

#include <cmath>

#include "shell/gtk/handles.hpp"
#include "shell/gtk/program_stacking.hpp"
#include "shell/gtk/window_placement.hpp"

namespace corvantis::shell::gtk {
namespace {

// Rounds to the nearest whole pixel, halves away from zero: 799.5 becomes 800.
int logical(double value) {
    return static_cast<int>(std::lround(value));
}

Monitor describe_monitor(GdkMonitor* monitor) {
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    Monitor described;
    described.name = model ? model : "";
    // GDK reports logical pixels. A monitor at (1920, 0) of 1920x1080 with scale 2 is described as
    // being at (3840, 0) with 3840x2160. The sizes are held at 0 or more because a negative one
    // would turn into a huge unsigned number.
    described.position = {area.x * scale, area.y * scale};
    described.size = {static_cast<std::uint32_t>(std::max(0, area.width * scale)),
                      static_cast<std::uint32_t>(std::max(0, area.height * scale))};
    described.scale_factor = scale;
    return described;
}

void apply_size_hints(NativeWindow& window, LogicalSize size) {
    GdkGeometry geometry{};
    int mask = 0;
    const auto& config = window.config;
    if (!config.resizable) {
        // Equal minimum and maximum pin the size. They bind the program's own resizes as well, so
        // the hints have to be renewed with each new size.
        geometry.min_width = geometry.max_width = logical(size.width);
        geometry.min_height = geometry.max_height = logical(size.height);
        mask = GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
    } else {
        // The mask tells GTK which fields count. A limit that is not configured leaves its bit
        // clear, and the zeros in its fields are ignored.
        if (config.min_inner_size) {
            geometry.min_width = logical(config.min_inner_size->width);
            geometry.min_height = logical(config.min_inner_size->height);
            mask |= GDK_HINT_MIN_SIZE;
        }
        if (config.max_inner_size) {
            geometry.max_width = logical(config.max_inner_size->width);
            geometry.max_height = logical(config.max_inner_size->height);
            mask |= GDK_HINT_MAX_SIZE;
        }
    }
    gtk_window_set_geometry_hints(window.window, nullptr, &geometry,
                                  static_cast<GdkWindowHints>(mask));
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<NativeWindow*>(data);
    window->shell.handle_close_request(*window);
    return TRUE;  // the window is never destroyed; the shell hides it when the close stands
}

gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
    auto* window = static_cast<NativeWindow*>(data);
    window->shell.handle_resize(*window);
    window->shell.update_sight(*window);
    // FALSE lets GTK's own handler see the event too; it needs it to follow the window's size.
    return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* window = static_cast<NativeWindow*>(data);
    // A window without a taskbar entry cannot be brought back once minimized.
    if ((event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) && window->config.skip_taskbar) {
        gtk_window_deiconify(window->window);
    }
    // Minimizing or maximizing need not change the size, so the state flags are compared here as
    // well as on configure events.
    window->shell.handle_resize(*window);
    window->shell.update_sight(*window);
    return FALSE;
}

// Applies the remembered input shape to the X window.
void apply_input_shape(NativeWindow& window) {
    if (window.click_through || window.emptied) {
        // An empty region leaves no spot that takes the pointer, so clicks reach what lies below.
        // The null region in the other branch means the opposite: the shape is removed and the
        // whole window takes input again.
        cairo_region_t* nothing = cairo_region_create();
        gtk_widget_input_shape_combine_region(GTK_WIDGET(window.window), nothing);
        cairo_region_destroy(nothing);
    } else {
        gtk_widget_input_shape_combine_region(GTK_WIDGET(window.window), nullptr);
    }
}

// A reparenting manager builds a new frame each time the window is mapped and copies the
// client's input shape onto it only when told of a change; without that its frame would
// take the pointer over a click-through window. So the shape is set again once mapped.
gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<NativeWindow*>(data);
    if (window->click_through || window->emptied) {
        // The shape is cleared first so that setting the empty one again counts as a change.
        gtk_widget_input_shape_combine_region(GTK_WIDGET(window->window), nullptr);
        apply_input_shape(*window);
    }
    refresh_geometry(*window);
    window->shell.update_sight(*window);
    return FALSE;
}

gboolean on_unmap(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<NativeWindow*>(data);
    window->shell.update_sight(*window);
    return FALSE;
}

gboolean on_focus_change(GtkWidget*, GdkEventFocus* event, gpointer data) {
    auto* window = static_cast<NativeWindow*>(data);
    refresh_geometry(*window);
    if (window->subscriptions.wants("window-focus")) {
        // Serves both focus signals, told apart by event->in; the payload is a bare JSON boolean.
        deliver_event(*window, "window-focus", event->in ? "true" : "false");
    }
    return FALSE;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* window = static_cast<NativeWindow*>(data);
    // A double click also sends GDK_2BUTTON_PRESS after its ordinary presses; only the ordinary
    // ones are kept.
    if (event->type == GDK_BUTTON_PRESS) {
        // GTK owns the event only for the length of the signal, so a copy is kept, replacing the
        // previous one.
        window->last_press.reset(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
    }
    return FALSE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer data) {
    // The release of any button drops the stored press.
    static_cast<NativeWindow*>(data)->last_press.reset();
    return FALSE;
}

void set_default_icon(const config::AppContext& context) {
    // The default icon belongs to the whole process, while this runs for each window created.
    static bool done = false;
    // The pixbuf reads four bytes for each pixel without checking, so the data must match exactly:
    // 32 by 32 needs 4096 bytes. The product is computed in size_t to keep it from wrapping in a
    // narrower type. An icon left out, with no data and width 0, would pass the size test as 0 ==
    // 0 and is caught by the width.
    if (done ||
        context.icon_rgba.size() != std::size_t{context.icon_width} * context.icon_height * 4 ||
        context.icon_width == 0) {
        return;
    }
    done = true;
    // The pixels are static data of the program, so the image borrows them.
    unique_gobject<GdkPixbuf> icon(gdk_pixbuf_new_from_data(
        context.icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(context.icon_width),
        static_cast<int>(context.icon_height), static_cast<int>(context.icon_width * 4), nullptr,
        nullptr));
    // GTK takes its own reference, so the handle may drop its one on return.
    gtk_window_set_default_icon(icon.get());
}

}  // namespace

std::unique_ptr<NativeWindow> create_native_window(GtkShell& shell,
                                                   const config::WindowConfig& config,
                                                   const config::AppContext& context,
                                                   const NativeWindow* related) {
    set_default_icon(context);
    auto native = std::make_unique<NativeWindow>(shell, config);
    // A window the program stacks is made unmanaged (override-redirect) from the start: some X
    // window managers (weston's) read the flag only when a window is made.
    GtkWidget* widget =
        gtk_window_new(stacked_by_program(config) ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    native->window = GTK_WINDOW(widget);
    auto* window = native->window;

    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_default_size(window, logical(config.inner_size.width),
                                logical(config.inner_size.height));
    // Uses the configured size, which for a window that is not resizable becomes both its minimum
    // and maximum.
    apply_size_hints(*native, {config.inner_size.width, config.inner_size.height});
    gtk_window_set_decorated(window, config.decorations);
    if (config.transparent) {
        // The visual must be chosen before the widget is realized, as the X window is created with
        // it. Where the screen has no visual with alpha, the default one stays.
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget))) {
            gtk_widget_set_visual(widget, visual);
        }
        // Stops GTK from painting the theme's background, which would cover the transparency.
        gtk_widget_set_app_paintable(widget, TRUE);
    }
    gtk_window_set_keep_above(window, config.always_on_top);
    gtk_window_set_keep_below(window, config.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
    gtk_window_set_skip_pager_hint(window, config.skip_taskbar);
    gtk_window_set_accept_focus(window, config.focusable);
    gtk_window_set_focus_on_map(window, config.focusable && config.focus);
    gtk_window_set_deletable(window, config.closable);
    // An explicit position wins over centring.
    if (config.position) {
        gtk_window_move(window, logical(config.position->x), logical(config.position->y));
    } else if (config.center) {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    }
    if (config.visible_on_all_workspaces)
        gtk_window_stick(window);
    if (config.maximized)
        gtk_window_maximize(window);
    if (config.fullscreen)
        gtk_window_fullscreen(window);

    GtkWidget* view = create_web_view(*native, context, related);
    gtk_container_add(GTK_CONTAINER(widget), view);
    gtk_widget_show(view);

    // The handlers keep the bare pointer. It stays valid when the unique_ptr is returned and moved
    // into the shell's list, since the object itself does not move. They are connected before the
    // window is shown, so the first map and configure events are not missed.
    g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), native.get());
    g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), native.get());
    g_signal_connect(widget, "window-state-event", G_CALLBACK(on_window_state), native.get());
    g_signal_connect(widget, "map-event", G_CALLBACK(on_map), native.get());
    g_signal_connect(widget, "unmap-event", G_CALLBACK(on_unmap), native.get());
    g_signal_connect(widget, "focus-in-event", G_CALLBACK(on_focus_change), native.get());
    g_signal_connect(widget, "focus-out-event", G_CALLBACK(on_focus_change), native.get());
    // Connected to the view because the page's area receives the presses. The handlers return
    // FALSE, so the page still gets them.
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), native.get());
    g_signal_connect(view, "button-release-event", G_CALLBACK(on_button_release), native.get());

    // Starting from the configured size keeps a first configure event with that same size from
    // being reported as a resize.
    native->last_inner_size = {config.inner_size.width, config.inner_size.height};
    const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
    if (config.position) {
        // Rounded to logical pixels first, as for gtk_window_move above, then scaled: 100.4 at
        // scale 2 gives 200, not 201.
        native->placed_outer = {logical(config.position->x) * scale,
                                logical(config.position->y) * scale};
    }
    native->placed_outer_size = physical_size_of(native->last_inner_size, scale);
    // Done before the window is first shown.
    if (stacked_by_program(config)) {
        start_program_stacking(*native);
    }
    if (config.visible) {
        if (config.focus) {
            gtk_window_present(window);
        } else {
            gtk_widget_show(widget);
        }
    } else {
        // Realized but unmapped: the page loads and the window's properties are in place.
        gtk_widget_realize(widget);
    }
    // Gives the shell's copy its first entry for this window, without which set_size and
    // set_position would have nothing to update in advance.
    refresh_geometry(*native);
    return native;
}

void refresh_geometry(NativeWindow& native) {
    GtkWidget* widget = GTK_WIDGET(native.window);
    WindowGeometry geometry;
    int scale = gtk_widget_get_scale_factor(widget);
    geometry.scale = scale;
    int width = 0, height = 0;
    gtk_window_get_size(native.window, &width, &height);
    geometry.inner_size = {static_cast<double>(width), static_cast<double>(height)};
    // An emptied window is still mapped for GTK but counts as hidden for the program.
    geometry.visible = gtk_widget_get_visible(widget) && !native.emptied;
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    // Until the X server has mapped the window (and after it unmapped it) the frame extents
    // are the bare window's, typically at the screen's corner: the last placement holds.
    if (gdk_window && gdk_window_is_visible(gdk_window)) {
        int x = 0, y = 0;
        // The origin is the corner of the content, whereas the frame extents below include the
        // manager's decorations; that difference separates inner from outer.
        gdk_window_get_origin(gdk_window, &x, &y);
        geometry.inner = {x * scale, y * scale};
        GdkRectangle frame{};
        gdk_window_get_frame_extents(gdk_window, &frame);
        geometry.outer = {frame.x * scale, frame.y * scale};
        geometry.outer_size = {static_cast<std::uint32_t>(std::max(0, frame.width * scale)),
                               static_cast<std::uint32_t>(std::max(0, frame.height * scale))};
        if (native.stacked_by_program) {
            // Its place is its own: a frame a manager puts around it in edit mode is no part.
            geometry.outer = geometry.inner;
            geometry.outer_size = physical_size_of(geometry.inner_size, scale);
        }
        // Remembered for the time the window is unmapped, when the other branch reports these
        // values.
        native.placed_outer = geometry.outer;
        native.placed_outer_size = geometry.outer_size;
    } else {
        // No frame can be measured now, so the inner position is taken to be the same as the outer
        // one.
        geometry.inner = native.placed_outer;
        geometry.outer = native.placed_outer;
        geometry.outer_size = native.placed_outer_size;
    }
    // Before the widget is realized there is no GdkWindow; the flags then stay false and the
    // monitor empty.
    if (gdk_window) {
        auto state = gdk_window_get_state(gdk_window);
        geometry.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
        geometry.maximized = state & GDK_WINDOW_STATE_MAXIMIZED;
        geometry.focused = gtk_window_is_active(native.window);
        if (GdkMonitor* monitor =
                gdk_display_get_monitor_at_window(gdk_window_get_display(gdk_window), gdk_window)) {
            geometry.monitor = describe_monitor(monitor);
        }
    }
    native.shell.store_geometry(native.label(), geometry);
}

DisplayGeometry read_displays() {
    DisplayGeometry displays;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return displays;
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) {
            displays.monitors.push_back(describe_monitor(monitor));
        }
    }
    // A display may name no primary monitor; the optional then stays empty instead of one being
    // picked from the list.
    if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) {
        displays.primary = describe_monitor(primary);
    }
    return displays;
}

void resize_window(NativeWindow& native, LogicalSize size) {
    // Comes before the resize: on a window that is not resizable, the old hints would hold it at
    // its former size.
    apply_size_hints(native, size);
    gtk_window_resize(native.window, whole_logical_pixels(size.width),
                      whole_logical_pixels(size.height));
    native.placed_outer_size =
        physical_size_of(size, gtk_widget_get_scale_factor(GTK_WIDGET(native.window)));
    // A mapped window may still report its old size here. The pending entry made by set_size is
    // there to keep the requested size in the copy meanwhile.
    refresh_geometry(native);
}

void move_window(NativeWindow& native, PhysicalPosition outer) {
    // At least 1, since the position is divided by it.
    int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(native.window)));
    gtk_window_move(native.window, outer.x / scale, outer.y / scale);
    // Records what GTK was really given, not what was asked. At scale 2 an x of 301 becomes 150
    // logical pixels and is remembered as 300.
    native.placed_outer = {outer.x / scale * scale, outer.y / scale * scale};
    native.place_before_managed = native.placed_outer;  // the program's new place
    native.dragged_by_player = false;
    if (native.place_to_check) {
        watch_place(native);
    }
    refresh_geometry(native);
}

void set_click_through(NativeWindow& native, bool ignore) {
    // Stored as well as applied, because on_map reads it to set the shape again after each
    // mapping.
    native.click_through = ignore;
    apply_input_shape(native);
}

void present_window(NativeWindow& native) {
    // gtk_window_present would show a hidden window, so a request for focus does nothing until the
    // window is shown.
    if (!gtk_widget_get_visible(GTK_WIDGET(native.window)) || native.emptied)
        return;
    // Window managers compare this time with the user's last action before they grant focus.
    // Outside an event there is none, and GDK_CURRENT_TIME stands in.
    guint32 time = gtk_get_current_event_time();
    gtk_window_present_with_time(native.window, time ? time : GDK_CURRENT_TIME);
}

}  // namespace corvantis::shell::gtk
