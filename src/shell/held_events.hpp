#pragma once

// What a window nobody can see is owed of the events whose latest payload supersedes the ones
// before (the companion's state): only the latest of each, handed over when it shows again.

#include <string>
#include <utility>
#include <vector>

namespace corvantis::shell {

class HeldEvents {
public:
    using Event = std::pair<std::string, std::string>;  // name, payload

    // Replaces what was held of the same event; the latest held goes last.
    void hold(std::string event, std::string payload);
    // Everything held, in the order held, and nothing held after.
    std::vector<Event> take();
    bool empty() const { return held_.empty(); }

private:
    std::vector<Event> held_;
};

}  // namespace corvantis::shell
