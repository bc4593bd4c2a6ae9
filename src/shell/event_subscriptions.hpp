#pragma once

// Which events one page listens to. The page keeps its handlers; the shell keeps the names so
// an event reaches only pages that asked for it. Main thread only.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace corvantis::shell {

class EventSubscriptions {
public:
    // Arguments {"event": name}; answers the new listener id.
    Result<std::uint64_t> listen(const nlohmann::json& arguments);
    // Arguments {"id": listener id}; an id that is not listening is not an error.
    Status unlisten(const nlohmann::json& arguments);
    bool wants(std::string_view event) const;
    // A new page load starts with no listeners; ids keep counting so an old id never matches.
    void clear() { events_.clear(); }

private:
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, std::string> events_;
};

// Event names are short words of letters, digits and '-', '_', ':', '/'.
bool is_valid_event_name(std::string_view name);

}  // namespace corvantis::shell
