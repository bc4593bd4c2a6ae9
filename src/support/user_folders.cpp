/*
 * Builds the per-user folder paths from environment variables read through a lookup that the
 * caller passes in, so the rules do not depend on the real process environment. Both public
 * functions share one helper and differ only in variable and fallback folder. Paths are only
 * computed; no folder is created or checked.
 */
#include "support/user_folders.hpp"

#include <cstdlib>

namespace corvantis::support {

namespace {

// The XDG base-directory rule: a value that is not an absolute path is invalid and ignored.
// HOME gets the same rule, since a relative one would move the settings with the working folder.
std::optional<std::filesystem::path> absolute_value(const EnvironmentLookup& environment,
                                                    std::string_view name) {
    auto value = environment(name);
    // The empty test must come before front(), which is undefined on an empty string.
    if (!value || value->empty() || value->front() != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(*value);
}

// With the variable set to "conf" and HOME to /home/u, the relative value is skipped and app_id
// "app" under ".config" gives /home/u/.config/app. app_id must be relative, since an absolute
// right-hand side of / replaces the path before it.
Result<std::filesystem::path> xdg_folder(const EnvironmentLookup& environment,
                                         std::string_view variable,
                                         const std::filesystem::path& home_fallback,
                                         std::string_view app_id) {
    if (auto base = absolute_value(environment, variable)) {
        return *base / app_id;
    }
    if (auto home = absolute_value(environment, "HOME")) {
        return *home / home_fallback / app_id;
    }
    return fail("neither " + std::string(variable) + " nor HOME is an absolute path");
}

}  // namespace

EnvironmentLookup process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        // getenv needs a null-terminated name, which a string_view does not promise.
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) {
            return std::nullopt;
        }
        return std::string(value);
    };
}

Result<std::filesystem::path> roaming_data_folder(const EnvironmentLookup& environment,
                                                  std::string_view app_id) {
    return xdg_folder(environment, "XDG_CONFIG_HOME", ".config", app_id);
}

Result<std::filesystem::path> local_data_folder(const EnvironmentLookup& environment,
                                                std::string_view app_id) {
    return xdg_folder(environment, "XDG_CACHE_HOME", ".cache", app_id);
}

}  // namespace corvantis::support
