// Window queries answered from the copy the main thread keeps, so any thread may ask.

#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/pointer_query.hpp"
#include "shell/gtk/window_placement.hpp"

namespace corvantis::shell::gtk {

// The per-window getters go through field_of to a copy of the WindowGeometry stored under the
// label, while monitor lists come from displays_ and the pointer's place from pointer_.
// geometry_mutex_ guards geometry_, pending_ and displays_. store_geometry writes each report and
// lays over it any size or position still waiting in pending_, so a query made soon after a
// request answers with what was asked for until the window reports it or the wait runs out.
Result<WindowGeometry> GtkShell::geometry_of(std::string_view label) const {
    std::lock_guard lock(geometry_mutex_);
    auto found = geometry_.find(label);
    if (found == geometry_.end())
        return fail("No window labelled \"" + std::string(label) + "\"");
    return found->second;
}

// The member pointer picks the field and fixes T. It is read from a private copy, after
// geometry_of has let go of the lock.
template <class T>
Result<T> GtkShell::field_of(std::string_view label, T WindowGeometry::*field) const {
    auto geometry = geometry_of(label);
    if (!geometry)
        return fail(geometry.error());
    return (*geometry).*field;
}

Result<PhysicalPosition> GtkShell::inner_position(std::string_view label) const {
    return field_of(label, &WindowGeometry::inner);
}

Result<PhysicalPosition> GtkShell::outer_position(std::string_view label) const {
    return field_of(label, &WindowGeometry::outer);
}

Result<PhysicalSize> GtkShell::outer_size(std::string_view label) const {
    return field_of(label, &WindowGeometry::outer_size);
}

Result<double> GtkShell::scale_factor(std::string_view label) const {
    return field_of(label, &WindowGeometry::scale);
}

Result<bool> GtkShell::is_minimized(std::string_view label) const {
    return field_of(label, &WindowGeometry::minimized);
}

Result<bool> GtkShell::is_visible(std::string_view label) const {
    return field_of(label, &WindowGeometry::visible);
}

Result<std::optional<Monitor>> GtkShell::current_monitor(std::string_view label) const {
    return field_of(label, &WindowGeometry::monitor);
}

// The label only has to name an existing window; the answer does not depend on which.
Result<std::optional<Monitor>> GtkShell::primary_monitor(std::string_view label) const {
    if (!has_window(label))
        return fail("No window labelled \"" + std::string(label) + "\"");
    std::lock_guard lock(geometry_mutex_);
    return displays_.primary;
}

Result<std::vector<Monitor>> GtkShell::available_monitors(std::string_view label) const {
    if (!has_window(label))
        return fail("No window labelled \"" + std::string(label) + "\"");
    std::lock_guard lock(geometry_mutex_);
    return displays_.monitors;
}

Result<CursorPosition> GtkShell::cursor_position() const {
    return pointer_->position();
}

void GtkShell::store_geometry(const std::string& label, const WindowGeometry& geometry) {
    std::lock_guard lock(geometry_mutex_);
    // `stored` refers to the map's entry, so the corrections below are what queries will see,
    // while `geometry` keeps the reported values for the comparisons.
    WindowGeometry& stored = geometry_[label] = geometry;
    auto pending = pending_.find(label);
    if (pending == pending_.end()) {
        return;
    }
    auto& wanted = pending->second;
    // Too late to count on the request any more: the reported values stand as stored.
    if (std::chrono::steady_clock::now() >= wanted.until) {
        pending_.erase(pending);
        return;
    }
    // The window reports whole pixels of the request.
    if (wanted.inner_size &&
        physical_size_of(*wanted.inner_size, 1) == physical_size_of(geometry.inner_size, 1)) {
        // Met: a request for 300.4 by 200 matches a report of 300 by 200, as both round to the
        // same pixels at scale 1.
        wanted.inner_size.reset();
    } else if (wanted.inner_size) {
        stored.inner_size = *wanted.inner_size;
        // The outer size is physical: 300 by 200 at scale 2 is stored as 600 by 400.
        stored.outer_size = physical_size_of(*wanted.inner_size, static_cast<int>(stored.scale));
    }
    if (wanted.outer && *wanted.outer == geometry.outer) {
        wanted.outer.reset();
    } else if (wanted.outer) {
        // Moves the inner position by the same distance as the outer: reported at outer 100 and
        // inner 104, with 250 requested, inner becomes 254. This must come before stored.outer is
        // overwritten.
        stored.inner.x += wanted.outer->x - stored.outer.x;
        stored.inner.y += wanted.outer->y - stored.outer.y;
        stored.outer = *wanted.outer;
    }
    if (!wanted.inner_size && !wanted.outer) {
        pending_.erase(pending);
    }
}

// An unknown label is ignored; using [] here would create an entry and make the window seem to
// exist.
void GtkShell::store_visibility(const std::string& label, bool visible) {
    std::lock_guard lock(geometry_mutex_);
    if (auto found = geometry_.find(label); found != geometry_.end())
        found->second.visible = visible;
}

void GtkShell::store_displays(DisplayGeometry displays) {
    std::lock_guard lock(geometry_mutex_);
    displays_ = std::move(displays);
}

}  // namespace corvantis::shell::gtk
