/*
 * Checks which folders are chosen for roaming and local data from a given set of environment
 * variables. Each case builds a lookup over its own map, so the real environment of the test
 * process plays no part. Both folder functions run on every case, and each must give either the
 * expected path or an error.
 */
#include "support/user_folders.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace corvantis::support {
namespace {

using Environment = std::map<std::string, std::string, std::less<>>;

// The lambda holds its own copy of the map, so the returned lookup does not depend on the
// argument's lifetime. A variable set to an empty string is returned as such and differs from an
// unset one, which gives nullopt; the cases use both.
EnvironmentLookup lookup_in(const Environment& environment) {
    return [environment](std::string_view name) -> std::optional<std::string> {
        auto found = environment.find(name);
        if (found == environment.end()) {
            return std::nullopt;
        }
        return found->second;
    };
}

constexpr std::string_view app_id = "com.corvantis.companion";

// Roaming data follows XDG_CONFIG_HOME and local data XDG_CACHE_HOME, each decided separately. An
// unset, empty or relative value falls back to .config or .cache under HOME: "cfg" with HOME
// /home/ana gives /home/ana/.config plus the app id. HOME must itself be absolute and non-empty,
// but is not needed when both XDG values are usable.
TEST(UserFolders, MapRoamingAndLocalDataOntoTheXdgFolders) {
    const struct {
        const char* name;
        Environment environment;
        std::optional<std::string> roaming;  // none: an error is expected
        std::optional<std::string> local;
    } cases[] = {
        {"both XDG values set",
         {{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_CACHE_HOME", "/cache"}},
         "/cfg/com.corvantis.companion",
         "/cache/com.corvantis.companion"},
        {"XDG unset, HOME fallbacks",
         {{"HOME", "/home/ana"}},
         "/home/ana/.config/com.corvantis.companion",
         "/home/ana/.cache/com.corvantis.companion"},
        {"XDG values empty",
         {{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", ""}, {"XDG_CACHE_HOME", ""}},
         "/home/ana/.config/com.corvantis.companion",
         "/home/ana/.cache/com.corvantis.companion"},
        {"XDG values relative are ignored",
         {{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_CACHE_HOME", "./cache"}},
         "/home/ana/.config/com.corvantis.companion",
         "/home/ana/.cache/com.corvantis.companion"},
        {"only one XDG value set",
         {{"HOME", "/home/ana"}, {"XDG_CACHE_HOME", "/cache"}},
         "/home/ana/.config/com.corvantis.companion",
         "/cache/com.corvantis.companion"},
        {"the data home plays no part",
         {{"HOME", "/home/ana"}, {"XDG_DATA_HOME", "/data"}},
         "/home/ana/.config/com.corvantis.companion",
         "/home/ana/.cache/com.corvantis.companion"},
        {"XDG set, no HOME",
         {{"XDG_CONFIG_HOME", "/cfg"}, {"XDG_CACHE_HOME", "/cache"}},
         "/cfg/com.corvantis.companion",
         "/cache/com.corvantis.companion"},
        {"no HOME and no XDG", {}, std::nullopt, std::nullopt},
        {"no HOME and relative XDG",
         {{"XDG_CONFIG_HOME", "cfg"}, {"XDG_CACHE_HOME", "cache"}},
         std::nullopt,
         std::nullopt},
        {"empty HOME", {{"HOME", ""}}, std::nullopt, std::nullopt},
        {"relative HOME", {{"HOME", "home/ana"}}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto environment = lookup_in(c.environment);
        // Pairs each result with its expectation so that one loop checks both folders. want is a
        // reference into the current case, which outlives this array.
        const struct {
            const char* which;
            Result<std::filesystem::path> got;
            const std::optional<std::string>& want;
        } folders[] = {
            {"roaming", roaming_data_folder(environment, app_id), c.roaming},
            {"local", local_data_folder(environment, app_id), c.local},
        };
        for (const auto& f : folders) {
            if (f.want) {
                ASSERT_TRUE(f.got.has_value())
                    << c.name << ", " << f.which << ": " << f.got.error();
                EXPECT_EQ(f.got->string(), *f.want) << c.name << ", " << f.which;
            } else {
                // The path is streamed just when the check fails, which is when a value exists to
                // dereference.
                EXPECT_FALSE(f.got.has_value()) << c.name << ", " << f.which << ": " << *f.got;
            }
        }
    }
}

}  // namespace
}  // namespace corvantis::support
