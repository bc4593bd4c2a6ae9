/*
 * Sets GTK's one dark-theme preference from the first window in the list whose theme is not the
 * system's. With no such window, or no default settings, the preference stays as it is.
 */
#include "shell/gtk/window_theme.hpp"

#include <gtk/gtk.h>

namespace corvantis::shell::gtk {

void apply_window_themes(const std::vector<config::WindowConfig>& windows) {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings)
        return;
    for (const auto& window : windows) {
        if (window.theme == config::Theme::system)
            continue;
        g_object_set(settings, "gtk-application-prefer-dark-theme",
                     window.theme == config::Theme::dark ? TRUE : FALSE, nullptr);
        return;
    }
}

}  // namespace corvantis::shell::gtk
