/*
 * Builds the installer's argument list and environment and spawns the package file with them. The
 * two builders only return strings; start_installer() closes the file, makes it executable,
 * prepares the spawn attributes and starts it, in that order. Until the spawn succeeds the package
 * still owns its folder, so a failure leaves the cleanup to the package value.
 */
#include "shell/updater/update_install.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace corvantis::shell::updater {

namespace {

// posix_spawnattr_t as a value that cleans up after itself.
class SpawnAttributes {
public:
    SpawnAttributes() { ready_ = ::posix_spawnattr_init(&attributes_) == 0; }
    // A copy would lead to the same attributes being destroyed twice.
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    ~SpawnAttributes() {
        // Attributes whose initialisation failed must not be destroyed.
        if (ready_) {
            ::posix_spawnattr_destroy(&attributes_);
        }
    }
    bool ready() const { return ready_; }
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
    bool ready_ = false;
};

}  // namespace

// The file's path comes first because it becomes argv[0]. For mode "m" and process 4242 the rest
// is "--m", "--replace", "4242", "--relaunch".
std::vector<std::string> installer_arguments(const UpdatePackage& package,
                                             std::string_view install_mode, pid_t replaced) {
    return {package.file().string(), "--" + std::string(install_mode), "--replace",
            std::to_string(replaced), "--relaunch"};
}

std::vector<std::string> installer_environment(char* const* environment, pid_t replaced) {
    // The "=" is part of the prefix, so a variable whose name merely begins with this one is kept.
    const std::string own = std::string(replaced_program_variable) + "=";
    std::vector<std::string> out;
    for (char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
        if (!std::string_view(*entry).starts_with(own)) {
            out.emplace_back(*entry);
        }
    }
    std::error_code error;
    auto program =
        std::filesystem::read_symlink("/proc/" + std::to_string(replaced) + "/exe", error);
    // If the link cannot be read, for instance because the process has ended, the variable is left
    // out rather than set to an empty value.
    if (!error) {
        out.push_back(own + program.string());
    }
    return out;
}

Status start_installer(UpdatePackage& package, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment) {
    if (arguments.empty() || package.file().empty()) {
        return fail("no installer to start");
    }
    if (package.descriptor() && package.descriptor().close() != 0) {
        return fail("the package could not be closed");
    }
    if (::chmod(package.file().c_str(), 0700) != 0) {
        return fail(std::string("chmod: ") + std::strerror(errno));
    }
    SpawnAttributes attributes;
    // The loop's signal handling may block signals in this thread: the installer must not
    // inherit that.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // The checks short-circuit, so the setters run only on initialised attributes. The two signal
    // sets take effect only through their flags. The default set matters because ignored signals
    // would otherwise stay ignored across exec.
    if (!attributes.ready() ||
        ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                         POSIX_SPAWN_SETSIGDEF) != 0 ||
        ::posix_spawnattr_setsigmask(attributes.get(), &none) != 0 ||
        ::posix_spawnattr_setsigdefault(attributes.get(), &all) != 0) {
        return fail("the installer's start cannot be prepared");
    }
    // posix_spawn takes mutable pointers and a null end marker but does not change the strings.
    // They belong to `arguments` and `environment`, which outlive the call.
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (int error = ::posix_spawn(&child, package.file().c_str(), nullptr, attributes.get(),
                                  argv.data(), envp.data());
        error != 0) {
        return fail(std::string("posix_spawn: ") + std::strerror(error));
    }
    package.keep();
    return {};
}

}  // namespace corvantis::shell::updater
