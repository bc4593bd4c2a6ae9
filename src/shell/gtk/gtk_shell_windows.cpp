// Window requests: run at once on the main thread, or posted there from any other.

#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/native_window.hpp"
#include "shell/gtk/program_stacking.hpp"
#include "shell/gtk/window_placement.hpp"

namespace corvantis::shell::gtk {

Status GtkShell::unknown_window(std::string_view label) {
    return fail("No window labelled \"" + std::string(label) + "\"");
}

Status GtkShell::window_request(std::string_view label, std::function<void(NativeWindow&)> work) {
    NativeWindow* window = find_window(label);
    if (!window)
        return unknown_window(label);
    // The copy follows from the window's own configure and state events.
    if (on_main_thread()) {
        // Keeps the order of requests: if a worker posted a hide and the main thread now asks for
        // a show, the hide runs first. Without this it would run later from the loop and undo the
        // show.
        requests_.drain();
        work(*window);
        return {};
    }
    // The bare pointer stays good because windows_ keeps its elements once they are created.
    requests_.post([window, work = std::move(work)] { work(*window); });
    // Each post brings its own drain; one that finds the queue already emptied by an earlier drain
    // has nothing left to do.
    run_on_main([this] { requests_.drain(); });
    return {};
}

Status GtkShell::show(std::string_view label) {
    return window_request(label, [this](NativeWindow& window) {
        show_window(window);
        store_visibility(window.label(), true);
    });
}

Status GtkShell::hide(std::string_view label) {
    // Mapping and unmapping send no configure event, so the copy learns of it here.
    return window_request(label, [this](NativeWindow& window) {
        hide_window(window);
        store_visibility(window.label(), false);
    });
}

Status GtkShell::unminimize(std::string_view label) {
    return window_request(label, [](NativeWindow& window) { gtk_window_deiconify(window.window); });
}

Status GtkShell::minimize(std::string_view label) {
    return window_request(label, [](NativeWindow& window) { gtk_window_iconify(window.window); });
}

Status GtkShell::set_focus(std::string_view label) {
    return window_request(label, [](NativeWindow& window) { present_window(window); });
}

Status GtkShell::set_size(std::string_view label, LogicalSize size) {
    // Written as a negated conjunction so that NaN is refused too, since every comparison with NaN
    // is false. Both limits are exclusive: 0 and 100000 fail, 99999 passes.
    if (!(size.width > 0 && size.height > 0 && size.width < 1e5 && size.height < 1e5)) {
        return fail("Invalid window size");
    }
    {
        // Answer queries with the requested size until the window reports its own.
        std::lock_guard lock(geometry_mutex_);
        if (auto found = geometry_.find(label); found != geometry_.end()) {
            auto& geometry = found->second;
            geometry.inner_size = size;
            // Estimated from the inner size and the scale alone; a manager's frame is not counted
            // until the window reports itself.
            geometry.outer_size = physical_size_of(size, static_cast<int>(geometry.scale));
            // An entry already there is reused, so a position requested a moment ago stays pending
            // and shares the new deadline.
            auto& pending = pending_[std::string(label)];
            pending.inner_size = size;
            pending.until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        }
    }
    // The lock is released by now, because on the main thread resize_window runs inside this call
    // and stores geometry itself.
    return window_request(label, [size](NativeWindow& window) { resize_window(window, size); });
}

Status GtkShell::set_position(std::string_view label, PhysicalPosition outer) {
    {
        std::lock_guard lock(geometry_mutex_);
        if (auto found = geometry_.find(label); found != geometry_.end()) {
            auto& geometry = found->second;
            // The inner position moves by the same distance as the outer one, which keeps the
            // frame's offset. With outer (100, 100) and inner (104, 130), a request for (300, 50)
            // gives inner (304, 80).
            geometry.inner.x += outer.x - geometry.outer.x;
            geometry.inner.y += outer.y - geometry.outer.y;
            geometry.outer = outer;
            auto& pending = pending_[std::string(label)];
            pending.outer = outer;
            pending.until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        }
    }
    return window_request(label, [outer](NativeWindow& window) { move_window(window, outer); });
}

Status GtkShell::set_focusable(std::string_view label, bool focusable) {
    return window_request(
        label, [focusable](NativeWindow& window) { set_window_focusable(window, focusable); });
}

Status GtkShell::set_ignore_cursor_events(std::string_view label, bool ignore) {
    return window_request(label,
                          [ignore](NativeWindow& window) { set_click_through(window, ignore); });
}

Status GtkShell::set_content_region(std::string_view label, std::vector<LogicalRect> parts) {
    // The lambda is mutable so that the rectangles can be moved out of it, which is fine as the
    // work runs once.
    return window_request(label, [parts = std::move(parts)](NativeWindow& window) mutable {
        // Qualified because the member function of the same name would otherwise hide the free
        // one.
        gtk::set_content_region(window, std::move(parts));
    });
}

}  // namespace corvantis::shell::gtk
