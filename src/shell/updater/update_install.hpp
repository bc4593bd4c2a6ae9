#pragma once

// Starting the verified installer. Its contract: `<package> --<mode> --replace <pid> --relaunch`
// waits for process <pid> to end, replaces the program, starts it again and removes itself and
// its folder.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "shell/update_package.hpp"
#include "support/result.hpp"

namespace corvantis::shell::updater {

std::vector<std::string> installer_arguments(const UpdatePackage& package,
                                             std::string_view install_mode, pid_t replaced);

// Closes the package's descriptor (an executable open for writing cannot be started), makes it
// 0700 and starts it with posix_spawn and `arguments` (no shell), in a session of its own, with
// no signal blocked and every signal at its default. The package stays for the installer.
Status start_installer(UpdatePackage& package, const std::vector<std::string>& arguments);

}  // namespace corvantis::shell::updater
