#pragma once

// The two questions discovery asks of the operating system's process table.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantis::league {

struct ProcessEntry {
    std::uint32_t pid = 0;
    std::string name;  // the executable's file name
};

class ProcessList {
public:
    virtual ~ProcessList() = default;
    // Every process with its id and executable file name; processes that cannot be read are
    // left out.
    virtual std::vector<ProcessEntry> snapshot() = 0;
    // The full executable path of one process, read anew; none when it has ended or cannot be
    // read.
    virtual std::optional<std::filesystem::path> executable_path(std::uint32_t pid) = 0;
};

// The home folder of a user id, or none.
using HomeOf = std::function<std::optional<std::filesystem::path>(uid_t)>;

// A process table read from a /proc tree. A native process is named by its exe link. A Wine
// process shows Wine's loader there: it is named by the last component of argv[0], the Windows
// path, which is mapped into its prefix (WINEPREFIX, else `.wine` in the home folder of the
// process's user, found with `home_of`). Only processes whose comm could be a League client's
// are read beyond their comm.
std::shared_ptr<ProcessList> proc_process_list(std::filesystem::path proc_root, HomeOf home_of);

// The running system's table (/proc, homes from the user database).
std::shared_ptr<ProcessList> system_process_list();

// The Unix path of a Windows path ("C:\Riot Games\x.exe") in a Wine prefix: through the
// prefix's dosdevices/<drive>: link, each component matched without regard to ASCII letter case
// where the exact name does not exist. None when the drive or a component is missing.
std::optional<std::filesystem::path> map_wine_path(const std::filesystem::path& prefix,
                                                   std::string_view windows_path);

}  // namespace corvantis::league
