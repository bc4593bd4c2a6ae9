#pragma once

// The update facility itself, free of any desktop: manifest check, signed download and the
// installer's start. The desktop shell builds it and supplies the hand-over.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/shell.hpp"
#include "support/result.hpp"

namespace corvantis::shell::updater {

struct UpdaterSettings {
    std::string manifest_url;
    std::string public_key;                 // base64 of the two-line public-key file
    std::string running_version;            // a semantic version
    std::string install_mode;               // "passive"
    std::chrono::seconds timeout{15};       // the manifest request
    std::filesystem::path download_parent;  // under the cache folder, never /tmp (noexec)
    // Trusted beside the system's roots (test services).
    std::optional<std::string> extra_root_pem;
    pid_t replaced = 0;  // the process the installer waits for
    // Called once the installer started: the program should end now, so that the relaunched
    // one finds the single-instance socket free.
    std::function<void()> hand_over;
};

// Fails when the key or the running version cannot be read or no HTTP client can be made.
Result<std::unique_ptr<Updater>> make_updater(UpdaterSettings settings);

}  // namespace corvantis::shell::updater
