/*
 * Lists the processes under a /proc folder and finds the executable of a League client, run
 * natively or under Wine. snapshot reads the short name of each process and looks up the full one
 * only where the short one could be a client's. executable_path then takes a single pid and gives
 * the target of its exe link, or argv[0] translated by map_wine_path inside the process's Wine
 * prefix. A process can end between two reads, so a failed read gives none or leaves that process
 * out.
 */
#include "league/process_list.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <system_error>

#include "league/discovery.hpp"
#include "support/ascii.hpp"

namespace corvantis::league {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t comm_bytes = 15;  // the kernel keeps 15 bytes of a process's name
// Longer files are cut at these limits, not refused. An argv[0] that fits with its NUL is still
// found, while a variable that lies wholly beyond the limit counts as absent.
constexpr std::size_t cmdline_limit = 32 * 1024;
constexpr std::size_t environ_limit = 1024 * 1024;

// What comm shows of a League client's name: its first 15 bytes.
bool could_be_client(std::string_view comm) {
    constexpr std::array<std::string_view, 2> names{"LeagueClientUx.exe", "LeagueClient.exe"};
    return std::ranges::any_of(names, [&](std::string_view n) {
        // The names are cut to "LeagueClientUx." and "LeagueClient.ex" before the comparison,
        // since comm cannot hold more. A match is therefore only a candidate, and full_name
        // settles it.
        return support::equals_ignoring_ascii_case(comm, n.substr(0, comm_bytes));
    });
}

// At most `limit` bytes of a small file; none when it cannot be opened or read. /proc files
// report no size, so they are read until the end.
std::optional<std::string> read_small(const fs::path& path, std::size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text;
    std::array<char, 4096> buffer;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // An error partway gives none, not the part read so far.
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        // Keeps the text within the limit: of a first read of 100 bytes with limit 64, 64 are
        // kept. The subtraction cannot wrap, because the loop ends once the size reaches the
        // limit.
        text.append(buffer.data(), std::min(static_cast<std::size_t>(got), limit - text.size()));
        if (text.size() == limit) {
            break;
        }
    }
    ::close(fd);
    return text;
}

// /proc also holds entries such as "self" and "meminfo". The number has to fill the whole name, so
// "12a" is refused as well.
std::optional<std::uint32_t> parse_pid(std::string_view name) {
    std::uint32_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc{} || end != name.data() + name.size() || pid == 0) {
        return std::nullopt;
    }
    return pid;
}

// The first NUL-terminated piece of a cmdline: argv[0].
std::optional<std::string> first_argument(const std::string& cmdline) {
    const auto end = cmdline.find('\0');
    // An empty cmdline, as kernel threads have, contains no NUL and gives none; so does an argv[0]
    // cut off by the read limit.
    if (end == std::string::npos || end == 0) {
        return std::nullopt;
    }
    return cmdline.substr(0, end);
}

// The value of `name` in a NUL-separated environment block; the first entry wins.
std::optional<std::string_view> environment_value(std::string_view environment,
                                                  std::string_view name) {
    for (std::string_view rest = environment; !rest.empty();) {
        const auto end = rest.find('\0');
        const auto entry = rest.substr(0, end);
        // The size test makes sure that the byte after the name exists, and the '=' keeps HOME
        // from matching HOMEDIR=/x. "HOME=" gives an empty value, which is not the same as none.
        // The result points into the environment block.
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
            return entry.substr(name.size() + 1);
        }
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return std::nullopt;
}

std::string_view last_component(std::string_view path) {
    // Either slash ends a component, so C:\Games/LeagueClient.exe gives LeagueClient.exe.
    const auto slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// `name` in `folder`: the exact entry, else the first (in name order) that differs in ASCII
// letter case only, as Windows would find it.
std::optional<fs::path> find_entry(const fs::path& folder, std::string_view name) {
    std::error_code error;
    auto exact = folder / fs::path(std::string(name));
    // symlink_status looks at the entry itself, so a link whose target is missing still counts as
    // found.
    if (fs::exists(fs::symlink_status(exact, error))) {
        return exact;
    }
    std::optional<fs::path> found;
    fs::directory_iterator entries(folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const auto& candidate = entries->path();
        // Directory order is unspecified; taking the smallest match gives the same answer on each
        // call while the folder stays unchanged.
        if (support::equals_ignoring_ascii_case(candidate.filename().native(), name) &&
            (!found || candidate < *found)) {
            found = candidate;
        }
    }
    return found;
}

// Reads from root_ afresh on each call and caches nothing, so executable_path describes whichever
// process holds the pid at that moment.
class ProcFsList final : public ProcessList {
public:
    ProcFsList(fs::path root, HomeOf home_of)
        : root_(std::move(root)), home_of_(std::move(home_of)) {}

    std::vector<ProcessEntry> snapshot() override {
        std::vector<ProcessEntry> entries;
        std::error_code error;
        // A root that cannot be opened sets error, and the list comes back empty.
        fs::directory_iterator proc(root_, error);
        // increment(error) rather than range-for: a failing step must end the walk, not throw.
        for (; !error && proc != fs::directory_iterator(); proc.increment(error)) {
            const auto pid = parse_pid(proc->path().filename().native());
            if (!pid) {
                continue;
            }
            // The name pass: comm alone, unless it could be a client's.
            auto comm = read_small(proc->path() / "comm", 64);
            if (!comm) {
                continue;
            }
            // The kernel ends comm with a newline, which would make the comparison in
            // could_be_client fail.
            if (!comm->empty() && comm->back() == '\n') {
                comm->pop_back();
            }
            if (!could_be_client(*comm)) {
                entries.push_back({*pid, std::move(*comm)});
                continue;
            }
            // A candidate whose full name cannot be read is left out, not listed under its cut
            // name.
            if (auto name = full_name(*pid)) {
                entries.push_back({*pid, std::move(*name)});
            }
        }
        return entries;
    }

    std::optional<fs::path> executable_path(std::uint32_t pid) override {
        const auto exe = exe_link(pid);
        if (!exe) {
            return std::nullopt;
        }
        // A native client's link names the client itself. Otherwise the path has to be put
        // together from argv[0] and the prefix, and both are required.
        if (is_client_process_name(exe->filename().native())) {
            return exe;
        }
        const auto windows_path = wine_argument(pid);
        const auto prefix = wine_prefix(pid);
        if (!windows_path || !prefix) {
            return std::nullopt;
        }
        return map_wine_path(*prefix, *windows_path);
    }

private:
    fs::path folder_of(std::uint32_t pid) const { return root_ / std::to_string(pid); }

    std::optional<fs::path> exe_link(std::uint32_t pid) const {
        std::error_code error;
        auto target = fs::read_symlink(folder_of(pid) / "exe", error);
        if (error || target.empty()) {
            return std::nullopt;
        }
        return target;
    }

    std::optional<std::string> wine_argument(std::uint32_t pid) const {
        const auto cmdline = read_small(folder_of(pid) / "cmdline", cmdline_limit);
        return cmdline ? first_argument(*cmdline) : std::nullopt;
    }

    // A native process's exe name; for anything else (Wine's loader), argv[0]'s last component.
    std::optional<std::string> full_name(std::uint32_t pid) const {
        const auto exe = exe_link(pid);
        if (!exe) {
            return std::nullopt;
        }
        if (is_client_process_name(exe->filename().native())) {
            return exe->filename().native();
        }
        const auto argument = wine_argument(pid);
        if (!argument) {
            return std::nullopt;
        }
        return std::string(last_component(*argument));
    }

    // Where Wine itself looks: WINEPREFIX, else `.wine` in HOME of the process's own
    // environment, else in its user's home.
    std::optional<fs::path> wine_prefix(std::uint32_t pid) const {
        const auto environment = read_small(folder_of(pid) / "environ", environ_limit);
        // There is no fallback to the user's home here, since a WINEPREFIX that could not be read
        // might point elsewhere.
        if (!environment) {
            return std::nullopt;
        }
        // Once set, WINEPREFIX decides alone: an empty or relative value gives none, and HOME is
        // not tried.
        if (const auto prefix = environment_value(*environment, "WINEPREFIX")) {
            const fs::path path{std::string(*prefix)};
            // A relative prefix would depend on the process's working folder.
            return path.is_absolute() ? std::optional(path) : std::nullopt;
        }
        if (const auto home = environment_value(*environment, "HOME")) {
            const fs::path path{std::string(*home)};
            // Unlike WINEPREFIX, a relative HOME is passed over and the home of the folder's owner
            // is tried next.
            if (path.is_absolute()) {
                return path / ".wine";
            }
        }
        struct stat info {};
        if (::stat(folder_of(pid).c_str(), &info) != 0) {
            return std::nullopt;
        }
        const auto home = home_of_(info.st_uid);
        return home ? std::optional(*home / ".wine") : std::nullopt;
    }

    fs::path root_;
    HomeOf home_of_;
};

std::optional<fs::path> home_from_user_database(uid_t uid) {
    std::array<char, 16384> buffer;
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 with found still null means that there is no such user. pw_dir points into
    // buffer, so it is copied into a path before the function returns.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return std::nullopt;
    }
    return fs::path(found->pw_dir);
}

}  // namespace

// For C:\Games\a.exe and prefix /p, the link /p/dosdevices/c: is resolved first. If it leads to
// /p/drive_c, then Games and a.exe are looked up there in turn, giving /p/drive_c/Games/a.exe.
std::optional<fs::path> map_wine_path(const fs::path& prefix, std::string_view windows_path) {
    // The size test guards the indexing below. C:a.exe, which depends on a current folder, and
    // network paths that start with two backslashes are refused.
    if (windows_path.size() < 3 || windows_path[1] != ':' ||
        (windows_path[2] != '\\' && windows_path[2] != '/')) {
        return std::nullopt;
    }
    const char drive = support::ascii_lower(windows_path[0]);
    if (drive < 'a' || drive > 'z') {
        return std::nullopt;
    }
    const auto link = find_entry(prefix / "dosdevices", std::string{drive, ':'});
    std::error_code error;
    // canonical fails on a drive link that leads nowhere. With no link at all error stays clear,
    // so the test below needs both conditions.
    auto path = link ? fs::canonical(*link, error) : fs::path();
    if (!link || error) {
        return std::nullopt;
    }
    for (std::string_view rest = windows_path.substr(3); !rest.empty();) {
        const auto end = rest.find_first_of("\\/");
        const auto component = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (component.empty() || component == ".") {
            continue;
        }
        if (component == "..") {
            return std::nullopt;  // stays inside the drive
        }
        // Each component must exist on disk, and the path takes the spelling found there, because
        // Windows paths ignore letter case where the file system may not.
        auto entry = find_entry(path, component);
        if (!entry) {
            return std::nullopt;
        }
        path = std::move(*entry);
    }
    return path;
}

// The root can be any folder laid out like /proc, and home_of is asked only when the environment
// yields no usable prefix or home.
std::shared_ptr<ProcessList> proc_process_list(fs::path proc_root, HomeOf home_of) {
    return std::make_shared<ProcFsList>(std::move(proc_root), std::move(home_of));
}

std::shared_ptr<ProcessList> system_process_list() {
    return proc_process_list("/proc", home_from_user_database);
}

}  // namespace corvantis::league
