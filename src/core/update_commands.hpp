#pragma once

// check_update and install_update: main-window commands that run as runtime tasks. Every
// facility call runs on the runtime's pool for blocking work, and all update work passes
// through the gate, which is only ever tried.

#include <asio/awaitable.hpp>
#include <string_view>

#include "shell/shell.hpp"

namespace corvantis::core {

inline constexpr std::string_view sentence_updates_main_only = "Open updates in the companion app";
inline constexpr std::string_view sentence_update_busy = "An update is already in progress";
inline constexpr std::string_view sentence_updates_cannot_start = "Updates could not start";
inline constexpr std::string_view sentence_check_failed =
    "Could not check for updates. Try again later.";
inline constexpr std::string_view sentence_invalid_download = "Invalid update download";
inline constexpr std::string_view sentence_check_first = "Check for updates first";
inline constexpr std::string_view sentence_companion_unavailable = "Companion unavailable";
inline constexpr std::string_view sentence_download_failed =
    "The update could not be downloaded or verified. Try again.";
inline constexpr std::string_view sentence_install_failed =
    "The update could not be installed. Try again.";

inline constexpr std::chrono::seconds update_check_limit{15};
inline constexpr std::chrono::seconds update_download_limit{180};
inline constexpr std::string_view update_progress_event = "update-progress";

struct UpdateGate;

asio::awaitable<void> run_check_update(shell::Shell& shell, shell::Invocation invocation);
asio::awaitable<void> run_install_update(shell::Shell& shell, shell::Invocation invocation);

// What both bodies take first: the gate (a missing one is the shell's refusal), then the caller,
// which must be the main window. Null once the call has been answered.
UpdateGate* take_update_inputs(shell::Shell& shell, shell::Invocation& invocation);

}  // namespace corvantis::core
