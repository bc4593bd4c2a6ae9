#include "core/shared_states.hpp"

namespace corvantis::core {

Result<support::HttpClient> make_reference_client() {
    support::HttpSettings settings;
    settings.connect_limit = std::chrono::seconds(3);
    settings.request_limit = std::chrono::seconds(8);
    return support::make_http_client(std::move(settings));
}

}  // namespace corvantis::core
