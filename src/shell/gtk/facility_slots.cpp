// The tray, global shortcuts and updates as this desktop offers them for now: the tray icon is
// kept but cannot be shown without a tray host, and shortcuts and updates answer that they are
// not available, so callers report it truthfully. Also the per-user data folders.

#include "shell/gtk/gtk_shell.hpp"
#include "support/user_folders.hpp"

namespace corvantis::shell::gtk {

Status GtkShell::create_tray(TraySpec spec) {
    if (spec.id.empty())
        return fail("A tray icon needs an id");
    auto id = spec.id;
    trays_.insert_or_assign(std::move(id), std::move(spec));
    return {};
}

bool GtkShell::has_tray(std::string_view id) const {
    return trays_.contains(id);
}

Status GtkShell::set_tray_visible(std::string_view id, bool visible) {
    if (!has_tray(id))
        return fail("No tray icon \"" + std::string(id) + "\"");
    if (visible)
        return fail("No system tray is available to show the icon");
    return {};
}

std::optional<Icon> GtkShell::default_window_icon() const {
    if (context_.icon_width == 0 || context_.icon_rgba.empty())
        return std::nullopt;
    return Icon{context_.icon_width, context_.icon_height, context_.icon_rgba};
}

Result<Shortcut> GtkShell::parse_shortcut(std::string_view text) const {
    return parse_shortcut_text(text);
}

Status GtkShell::register_shortcut(const Shortcut&) {
    return fail("Global shortcuts are not available yet");
}

Status GtkShell::unregister_shortcut(const Shortcut&) {
    return fail("The shortcut is not registered");
}

bool GtkShell::is_shortcut_registered(const Shortcut&) const {
    return false;
}

Result<std::filesystem::path> GtkShell::roaming_data_folder() const {
    return support::roaming_data_folder(support::process_environment(), context_.identifier);
}

Result<std::filesystem::path> GtkShell::local_data_folder() const {
    return support::local_data_folder(support::process_environment(), context_.identifier);
}

}  // namespace corvantis::shell::gtk
