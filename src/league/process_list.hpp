#pragma once

// The two questions discovery asks of the operating system's process table.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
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

// The running system's table (on Linux, /proc).
std::shared_ptr<ProcessList> system_process_list();

}  // namespace corvantis::league
