#pragma once

#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace corvantis::core {

// A second launch brings the main window forward; its arguments are not used.
void on_second_instance(shell::Shell& shell, std::vector<std::string> args, std::string cwd);

}  // namespace corvantis::core
