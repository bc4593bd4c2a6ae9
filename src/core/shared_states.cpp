/*
 * Builds the reference service's settings, its HTTP client and the store that owns the client. The
 * extra root is used only while the client is built; the store itself keeps just the client and
 * the host.
 */
#include "core/shared_states.hpp"

#include "config/build_settings.hpp"

namespace corvantis::core {

ReferenceService shipped_reference_service() {
    return ReferenceService{std::string(config::build::service_host), std::nullopt};
}

Result<support::HttpClient> make_reference_client(std::optional<std::string> extra_root_pem) {
    support::HttpSettings settings;
    // Shorter than the request limit, so a host that does not accept a connection is given up
    // after 3 s and not after 8.
    settings.connect_limit = std::chrono::seconds(3);
    settings.request_limit = std::chrono::seconds(8);
    settings.extra_root_pem = std::move(extra_root_pem);
    return support::make_http_client(std::move(settings));
}

Result<std::shared_ptr<ReferenceStore>> make_reference_store(const ReferenceService& service) {
    auto client = make_reference_client(service.extra_root_pem);
    if (!client) {
        return std::unexpected(std::move(client.error()));
    }
    return std::make_shared<ReferenceStore>(std::move(*client), service.host);
}

}  // namespace corvantis::core
