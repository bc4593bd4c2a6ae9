// The setup step of corvantis_test_program: the real program, except that reference requests
// go to the host:port in CORVANTIS_TEST_SERVICE_HOST and may chain to the PEM root in the file
// CORVANTIS_TEST_SERVICE_ROOT as well as to the system's roots. Without the host it is the
// shipped setup. Never shipped: the shipped program links src/app/shipped_setup.cpp.

#include <string>

#include "app/program_setup.hpp"
#include "core/setup.hpp"
#include "support/files.hpp"
#include "support/user_folders.hpp"

namespace corvantis::app {

std::function<Status(shell::Shell&)> program_setup() {
    return [](shell::Shell& shell) -> Status {
        const auto environment = support::process_environment();
        auto host = environment("CORVANTIS_TEST_SERVICE_HOST");
        if (!host) {
            return core::setup_companion(shell);
        }
        core::ReferenceService service{*host, std::nullopt};
        if (auto root = environment("CORVANTIS_TEST_SERVICE_ROOT")) {
            auto pem = support::read_file_limited(*root, 1024 * 1024);
            if (!pem) {
                return fail("test service root unreadable: " + pem.error().text);
            }
            service.extra_root_pem = std::move(*pem);
        }
        return core::setup_companion_for(shell, service);
    };
}

}  // namespace corvantis::app
