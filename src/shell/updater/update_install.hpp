#pragma once

// Starting the verified installer. Its contract: `<package> --<mode> --replace <pid> --relaunch`
// waits for process <pid> to end, replaces the program, starts it again and removes itself and
// its folder. Its environment names the program's file in CORVANTIS_REPLACED_PROGRAM: the
// program may have ended before the installer could read it from /proc.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "shell/update_package.hpp"
#include "support/result.hpp"

namespace corvantis::shell::updater {

std::vector<std::string> installer_arguments(const UpdatePackage& package,
                                             std::string_view install_mode, pid_t replaced);

inline constexpr std::string_view replaced_program_variable = "CORVANTIS_REPLACED_PROGRAM";

// `environment` (NULL-terminated, as `environ`) without any CORVANTIS_REPLACED_PROGRAM of its
// own, with that of process `replaced` when its executable can be read.
std::vector<std::string> installer_environment(char* const* environment, pid_t replaced);

// Closes the package's descriptor (an executable open for writing cannot be started), makes it
// 0700 and starts it with posix_spawn, `arguments` and `environment` (no shell), in a session of
// its own, with no signal blocked and every signal at its default. The package stays for the
// installer.
Status start_installer(UpdatePackage& package, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment);

}  // namespace corvantis::shell::updater
