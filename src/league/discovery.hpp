#pragma once

// Finding the one lockfile of the running League client.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "league/process_list.hpp"

namespace corvantis::league {

// "LeagueClientUx.exe" or "LeagueClient.exe", ignoring the case of ASCII letters only.
bool is_client_process_name(std::string_view name);

// A walk over a process snapshot.
struct ProcessCursor {
    std::span<const ProcessEntry> table;
    std::size_t next = 0;
};

// The id of the next client process of the walk, or none at the end of the table.
std::optional<std::uint32_t> next_client_process(ProcessCursor& cursor);

// The lockfile beside the client's executable, or none when no client runs, none of their
// folders holds a regular file "lockfile", or two different ones do. Blocking: run it on the
// runtime's pool for blocking work.
std::optional<std::filesystem::path> discover_lockfile(ProcessList& processes);

}  // namespace corvantis::league
