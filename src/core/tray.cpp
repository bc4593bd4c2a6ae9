#include "core/tray.hpp"

#include "core/main_window.hpp"
#include "core/shortcuts.hpp"

namespace corvantis::core {

bool tray_wanted(const Preferences& preferences) {
    return preferences.minimizeToTray || preferences.closeBehavior == "tray";
}

Status build_tray(shell::Shell& shell) {
    shell::TraySpec spec;
    spec.id = std::string(tray_id);
    spec.tooltip = "Corvantis";
    spec.icon = shell.default_window_icon();
    spec.items = {
        {"show", "Open Corvantis"},
        {"overlay", "Show / hide overlay"},
        {"quit", "Quit Corvantis"},
    };
    spec.menu_on_left_click = false;
    // The shell outlives its tray, so the handlers may hold it.
    spec.on_menu = [&shell](std::string_view item) { handle_tray_menu(shell, item); };
    spec.on_click = [&shell](shell::TrayClick click) { handle_tray_click(shell, click); };
    spec.on_lost = [&shell] { handle_tray_lost(shell); };
    if (auto created = shell.create_tray(std::move(spec)); !created) {
        return created;
    }
    bool wanted = false;
    if (auto guard = companion_of(shell).lock()) {
        wanted = tray_wanted((*guard)->preferences);
    }
    // Many desktops have no tray host: an icon that cannot be shown stays hidden and the start
    // goes on, and the close and minimize paths check again whether it can be shown.
    if (auto applied = shell.set_tray_visible(tray_id, wanted); !applied && !wanted) {
        return applied;
    }
    return {};
}

void handle_tray_click(shell::Shell& shell, shell::TrayClick click) {
    if (click == shell::TrayClick::left_release) {
        show_main_window(shell);
    }
}

void handle_tray_menu(shell::Shell& shell, std::string_view item_id) {
    if (item_id == "show") {
        show_main_window(shell);
    } else if (item_id == "overlay") {
        (void)toggle_overlay_visibility(shell, companion_of(shell));
    } else if (item_id == "quit") {
        quit_companion(shell);
    }
}

void handle_tray_lost(shell::Shell& shell) {
    // A main window hidden to the tray would be out of reach without the icon.
    if (auto visible = shell.is_visible(shell::main_window); visible && !*visible) {
        show_main_window(shell);
    }
}

}  // namespace corvantis::core
