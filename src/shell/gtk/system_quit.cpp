/*
 * Gives each of three quit signals its own source on the default main context, all calling one
 * stored callback, and removes them on destruction.
 */
#include "shell/gtk/system_quit.hpp"

#include <glib-unix.h>
#include <glib.h>

#include <csignal>

namespace corvantis::shell::gtk {

SystemQuitSignals::SystemQuitSignals(std::function<void()> on_quit) : on_quit_(std::move(on_quit)) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        GSource* source = g_unix_signal_source_new(signal);
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                // Keeps the source installed, so a repeated signal calls the callback again.
                return G_SOURCE_CONTINUE;
            },
            &on_quit_, nullptr);
        g_source_attach(source, nullptr);
        sources_.push_back(source);
    }
}

SystemQuitSignals::~SystemQuitSignals() {
    for (GSource* source : sources_) {
        // Detaches it from the loop; the unref then drops the creation reference.
        g_source_destroy(source);
        g_source_unref(source);
    }
}

}  // namespace corvantis::shell::gtk
