// The update facility on this desktop: the packages wait in the cache folder, and once the
// installer runs the loop ends as on the system's quit, which frees the single-instance socket
// for the program the installer starts again.

#include <unistd.h>

#include "shell/gtk/gtk_shell.hpp"
#include "shell/updater/updater.hpp"

namespace corvantis::shell::gtk {

Result<std::unique_ptr<Updater>> GtkShell::build_updater(std::chrono::seconds timeout) {
    const auto& updates = context_.updates;
    if (updates.endpoints.empty()) {
        return fail("No update manifest is configured");
    }
    auto cache = local_data_folder();
    if (!cache) {
        return std::unexpected(cache.error());
    }
    updater::UpdaterSettings settings;
    settings.manifest_url = updates.endpoints.front();
    settings.public_key = updates.pubkey;
    settings.running_version = context_.version;
    settings.install_mode = updates.windows_install_mode;
    settings.extra_root_pem = updates.extra_root_pem;
    settings.timeout = timeout;
    settings.download_parent = *cache / "updates";
    settings.replaced = ::getpid();
    settings.hand_over = [this] { run_on_main([this] { (void)exit(0); }); };
    return updater::make_updater(std::move(settings));
}

}  // namespace corvantis::shell::gtk
