// The tray icon (a StatusNotifierItem), the global shortcuts (X11 key grabs) and updates as
// this desktop offers them, and the per-user data folders.

#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/status_notifier.hpp"
#include "shell/gtk/x11_shortcuts.hpp"
#include "support/user_folders.hpp"

namespace corvantis::shell::gtk {

Status GtkShell::create_tray(TraySpec spec) {
    if (spec.id.empty())
        return fail("A tray icon needs an id");
    // Copied first, because the spec that holds the id is moved away in the next statement. An
    // icon already under that id is replaced, and destroyed only after the new one has been
    // constructed.
    auto id = spec.id;
    trays_.insert_or_assign(std::move(id), std::make_unique<StatusNotifierItem>(std::move(spec)));
    return {};
}

// True for a hidden icon too: changing the visibility leaves the entry in the map.
bool GtkShell::has_tray(std::string_view id) const {
    return trays_.contains(id);
}

Status GtkShell::set_tray_visible(std::string_view id, bool visible) {
    auto found = trays_.find(id);
    if (found == trays_.end())
        return fail("No tray icon \"" + std::string(id) + "\"");
    return found->second->set_visible(visible);
}

std::optional<Icon> GtkShell::default_window_icon() const {
    if (context_.icon_width == 0 || context_.icon_rgba.empty())
        return std::nullopt;
    return Icon{context_.icon_width, context_.icon_height, context_.icon_rgba};
}

Result<Shortcut> GtkShell::parse_shortcut(std::string_view text) const {
    return parse_shortcut_text(text);
}

// Creates the key grabs on first use. The flag is set before the attempt, so a failed creation is
// not repeated and later calls keep answering null. The callback captures `this`, so the grabs
// must not outlive the shell.
X11Shortcuts* GtkShell::key_grabs() {
    if (!key_grabs_checked_) {
        key_grabs_checked_ = true;
        key_grabs_ = X11Shortcuts::create([this](const Shortcut& shortcut, ShortcutState state) {
            if (handlers_.shortcut)
                handlers_.shortcut(*this, shortcut, state);
        });
    }
    return key_grabs_.get();
}

Status GtkShell::register_shortcut(const Shortcut& shortcut) {
    auto* grabs = key_grabs();
    if (!grabs)
        return fail("Global shortcuts need an X11 display");
    return grabs->grab(shortcut);
}

Status GtkShell::unregister_shortcut(const Shortcut& shortcut) {
    // Reads the member instead of calling `key_grabs()`, so that giving up a shortcut does not
    // create the grabs; while there are none, nothing can be registered.
    auto* grabs = key_grabs_.get();
    if (!grabs)
        return fail("The shortcut is not registered");
    return grabs->ungrab(shortcut);
}

bool GtkShell::is_shortcut_registered(const Shortcut& shortcut) const {
    // Before the first registration the pointer is null, and the answer is simply false.
    return key_grabs_ && key_grabs_->holds(shortcut);
}

Result<std::filesystem::path> GtkShell::roaming_data_folder() const {
    // The environment is passed in anew on each call and the result is not kept here.
    return support::roaming_data_folder(support::process_environment(), context_.identifier);
}

Result<std::filesystem::path> GtkShell::local_data_folder() const {
    return support::local_data_folder(support::process_environment(), context_.identifier);
}

}  // namespace corvantis::shell::gtk
