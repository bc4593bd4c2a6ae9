/*
 * Finds the lockfile by way of the running processes: the snapshot is filtered by name, each match
 * is resolved to its executable, and the folder of that executable is checked for the file. The
 * answer is a path only when all matches lead to one and the same file.
 */
#include "league/discovery.hpp"

#include <algorithm>
#include <array>
#include <system_error>
#include <vector>

#include "support/ascii.hpp"

namespace corvantis::league {

bool is_client_process_name(std::string_view name) {
    constexpr std::array<std::string_view, 2> names{"LeagueClientUx.exe", "LeagueClient.exe"};
    return std::ranges::any_of(
        names, [&](std::string_view n) { return support::equals_ignoring_ascii_case(name, n); });
}

std::optional<std::uint32_t> next_client_process(ProcessCursor& cursor) {
    while (cursor.next < cursor.table.size()) {
        // The cursor moves on before the name is tested, so the next call resumes after a match
        // instead of returning it again.
        const auto& entry = cursor.table[cursor.next++];
        if (is_client_process_name(entry.name)) {
            return entry.pid;
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> discover_lockfile(ProcessList& processes) {
    const auto table = processes.snapshot();
    std::vector<std::uint32_t> ids;
    // The cursor only views the snapshot, so table has to stay alive for the whole walk.
    ProcessCursor cursor{table};
    while (const auto pid = next_client_process(cursor)) {
        ids.push_back(*pid);
    }
    if (ids.empty()) {
        return std::nullopt;
    }

    std::vector<std::filesystem::path> candidates;
    for (const auto pid : ids) {
        const auto executable = processes.executable_path(pid);
        // A process whose path is not available is skipped, and the others can still lead to the
        // file.
        if (!executable || !executable->has_parent_path()) {
            continue;
        }
        auto candidate = executable->parent_path() / "lockfile";
        std::error_code error;
        // status() follows links: a link to a regular file counts, a dangling one does not.
        if (std::filesystem::is_regular_file(std::filesystem::status(candidate, error)) && !error) {
            candidates.push_back(std::move(candidate));
        }
    }
    // unique removes only neighbouring duplicates, hence the sort. Two client processes in one
    // folder give the same path twice, which shrinks to one candidate; two folders leave two, and
    // neither is chosen.
    std::ranges::sort(candidates);
    const auto [first, last] = std::ranges::unique(candidates);
    candidates.erase(first, last);
    if (candidates.size() != 1) {
        return std::nullopt;
    }
    return candidates.front();
}

}  // namespace corvantis::league
