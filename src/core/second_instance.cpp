/*
 * Answers a second launch by showing the running program's main window.
 */
#include "core/second_instance.hpp"

#include "core/main_window.hpp"

namespace corvantis::core {

void on_second_instance(shell::Shell& shell, std::vector<std::string>, std::string) {
    show_main_window(shell);
}

}  // namespace corvantis::core
