/*
 * Supplies core's setup step by address and returns the built configuration as a success.
 */
#include "app/program_setup.hpp"
#include "core/setup.hpp"

namespace corvantis::app {

std::function<Status(shell::Shell&)> program_setup() {
    return &core::setup_companion;
}

Result<config::AppContext> program_configuration(config::AppContext built) {
    return built;
}

}  // namespace corvantis::app
