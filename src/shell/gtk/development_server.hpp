#pragma once

// Development builds: the pages' files come from the page development server, fetched here and
// then served by the shell under its own scheme and the development policy, so that the pages
// have the same origin, bridge and policy checks as the embedded ones.

#include <libsoup/soup.h>

#include <functional>
#include <string>
#include <string_view>

#include "shell/gtk/handles.hpp"
#include "support/result.hpp"

namespace corvantis::shell::gtk {

struct DevelopmentFile {
    std::string bytes;
    std::string mime_type;
};

class DevelopmentServer {
public:
    explicit DevelopmentServer(std::string base_url);

    // Main thread. `done` runs there later, with the file or why there is none.
    void fetch(std::string_view path, std::function<void(Result<DevelopmentFile>)> done);

private:
    std::string base_url_;  // ends with "/"
    unique_gobject<SoupSession> session_;
};

}  // namespace corvantis::shell::gtk
