// The configuration of corvantis_test_program: the built one, except that with
// CORVANTIS_TEST_UPDATE_HOST (host:port) set the update manifest is asked of that host, the
// packages are verified with the public key in the file CORVANTIS_TEST_UPDATE_KEY (the base64
// text the build setting holds) and the PEM root in the file CORVANTIS_TEST_UPDATE_ROOT is
// trusted beside the system's roots. Never shipped: the shipped program links
// src/app/shipped_setup.cpp.

#include <string>

#include "app/program_setup.hpp"
#include "support/files.hpp"
#include "support/user_folders.hpp"

namespace corvantis::app {

namespace {

Result<std::string> test_file(const support::EnvironmentLookup& environment, const char* name) {
    auto path = environment(name);
    if (!path) {
        return fail(std::string(name) + " is not set");
    }
    auto text = support::read_file_limited(*path, 1024 * 1024);
    if (!text) {
        return fail(std::string(name) + " unreadable: " + text.error().text);
    }
    return std::move(*text);
}

}  // namespace

Result<config::AppContext> program_configuration(config::AppContext built) {
    const auto environment = support::process_environment();
    auto host = environment("CORVANTIS_TEST_UPDATE_HOST");
    if (!host) {
        return built;
    }
    auto key = test_file(environment, "CORVANTIS_TEST_UPDATE_KEY");
    if (!key) {
        return std::unexpected(key.error());
    }
    auto root = test_file(environment, "CORVANTIS_TEST_UPDATE_ROOT");
    if (!root) {
        return std::unexpected(root.error());
    }
    built.updates.endpoints = {"https://" + *host + "/companion/latest.json"};
    built.updates.pubkey = std::move(*key);
    while (built.updates.pubkey.ends_with('\n')) {
        built.updates.pubkey.pop_back();
    }
    built.updates.extra_root_pem = std::move(*root);
    return built;
}

}  // namespace corvantis::app
