#include "league/process_list.hpp"

#include <charconv>
#include <string_view>
#include <system_error>

namespace corvantis::league {

namespace {

// Reads the /proc/PID/exe link rather than comm, which the kernel cuts at 15 characters:
// "LeagueClientUx.exe" would never match.
class ProcFsList final : public ProcessList {
public:
    std::vector<ProcessEntry> snapshot() override {
        std::vector<ProcessEntry> entries;
        std::error_code error;
        std::filesystem::directory_iterator proc("/proc", error);
        if (error) {
            return entries;
        }
        // increment(error) rather than range-for: a failing step must end the walk, not throw.
        for (; proc != std::filesystem::directory_iterator(); proc.increment(error)) {
            if (error) {
                break;
            }
            const auto pid = parse_pid(proc->path().filename().native());
            if (!pid) {
                continue;
            }
            if (auto path = executable_path(*pid)) {
                entries.push_back({*pid, path->filename().string()});
            }
        }
        return entries;
    }

    std::optional<std::filesystem::path> executable_path(std::uint32_t pid) override {
        std::error_code error;
        auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        if (error || target.empty()) {
            return std::nullopt;
        }
        return target;
    }

private:
    static std::optional<std::uint32_t> parse_pid(std::string_view name) {
        std::uint32_t pid = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (error != std::errc{} || end != name.data() + name.size() || pid == 0) {
            return std::nullopt;
        }
        return pid;
    }
};

}  // namespace

std::shared_ptr<ProcessList> system_process_list() {
    return std::make_shared<ProcFsList>();
}

}  // namespace corvantis::league
