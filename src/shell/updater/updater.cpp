/*
 * Takes an update through three calls: check() fetches the manifest and turns it into an offer,
 * download() checks that offer's signature envelope and then fetches the package, and install()
 * starts the installer and hands over to it. The network steps are coroutines, and run_here()
 * turns each into a plain result for the caller. make_updater() parses the key and the running
 * version first, so a bad setting fails there and not in the middle of an update.
 */
#include "shell/updater/updater.hpp"

#include <unistd.h>

#include "shell/updater/semantic_version.hpp"
#include "shell/updater/update_download.hpp"
#include "shell/updater/update_fetch.hpp"
#include "shell/updater/update_install.hpp"
#include "shell/updater/update_manifest.hpp"
#include "shell/updater/update_signature.hpp"

namespace corvantis::shell::updater {

namespace {

class FacilityUpdater final : public Updater {
public:
    FacilityUpdater(UpdaterSettings settings, PublicKey key, SemanticVersion running,
                    support::HttpClient manifest_client)
        : settings_(std::move(settings)),
          key_(key),
          running_(std::move(running)),
          manifest_client_(std::move(manifest_client)) {}

    Result<std::optional<UpdateOffer>> check() override {
        // fetch_offer takes its arguments by value, so the coroutine works on its own copies and
        // never reaches back into this object.
        return run_here(
            fetch_offer(manifest_client_, settings_.manifest_url, running_, settings_.timeout));
    }

    Result<UpdatePackage> download(const UpdateOffer& offer,
                                   const ChunkCallback& on_chunk) override {
        // Checked before a byte is fetched, so a refused signature downloads nothing.
        auto signature = read_package_signature(offer.signature);
        if (!signature) {
            return std::unexpected(signature.error());
        }
        if (auto envelope =
                check_signature_envelope(*signature, key_, offer.version, update_platform);
            !envelope) {
            return std::unexpected(envelope.error());
        }
        // The package gets its own client because its time limit travels in the offer, while
        // manifest_client_ was built with settings_.timeout.
        auto client = http_client(offer.timeout);
        if (!client) {
            return std::unexpected(client.error());
        }
        // The envelope check says nothing about the package's bytes, so the key and signature
        // travel with the job.
        PackageDownload job{offer.download_url, settings_.download_parent, key_, *signature,
                            on_chunk};
        return run_here(download_package(std::move(*client), std::move(job)));
    }

    Status install(const UpdateOffer&, UpdatePackage& package) override {
        auto arguments = installer_arguments(package, settings_.install_mode, settings_.replaced);
        auto environment = installer_environment(environ, settings_.replaced);
        if (auto started = start_installer(package, arguments, environment); !started) {
            return started;
        }
        // Reached only once the installer has started; after a failed start the program keeps
        // running. An empty function is skipped, since calling it would throw.
        if (settings_.hand_over) {
            settings_.hand_over();
        }
        return {};
    }

    Result<support::HttpClient> http_client(std::chrono::seconds limit) const {
        return make_client(settings_.extra_root_pem, limit);
    }

    // Static because make_updater() needs a client before there is an updater to ask.
    static Result<support::HttpClient> make_client(const std::optional<std::string>& extra_root,
                                                   std::chrono::seconds limit) {
        support::HttpSettings http;
        http.request_limit = limit;
        // Connecting may not outlast the whole request: a limit of 5 s cuts a longer connect limit
        // to 5000 ms, and a shorter one stays.
        http.connect_limit = std::min<std::chrono::milliseconds>(http.connect_limit, limit);
        http.extra_root_pem = extra_root;
        return support::make_http_client(std::move(http));
    }

private:
    static asio::awaitable<Result<std::optional<UpdateOffer>>> fetch_offer(
        support::HttpClient client, std::string url, SemanticVersion running,
        std::chrono::seconds timeout) {
        std::string accept = "application/json";
        auto response = co_await get_following_redirects(client, std::move(url), std::move(accept));
        if (!response) {
            co_return std::unexpected(response.error());
        }
        // Only 200 to 299 passes, so a 304 or a 404 ends here before its body is read.
        if (response->status() < 200 || response->status() > 299) {
            co_return fail("the manifest answered " + std::to_string(response->status()));
        }
        auto body = co_await support::read_body(*response, manifest_byte_limit);
        if (!body) {
            co_return fail("the manifest could not be read: " +
                           std::string(to_string(body.error().kind)));
        }
        auto offer = read_manifest(*body, running, update_platform);
        // Two layers to test: the result may be an error, and a good result may still hold no
        // offer. Both go back unchanged.
        if (offer && *offer) {
            (*offer)->timeout = timeout;
        }
        co_return offer;
    }

    UpdaterSettings settings_;
    PublicKey key_;
    SemanticVersion running_;
    support::HttpClient manifest_client_;
};

}  // namespace

Result<std::unique_ptr<Updater>> make_updater(UpdaterSettings settings) {
    auto key = read_public_key(settings.public_key);
    if (!key) {
        return std::unexpected(key.error());
    }
    auto running = parse_semantic_version(settings.running_version);
    if (!running) {
        return fail("the running version: " + running.error());
    }
    auto client = FacilityUpdater::make_client(settings.extra_root_pem, settings.timeout);
    if (!client) {
        return std::unexpected(client.error());
    }
    // settings is moved last, because every step above still reads from it.
    return std::make_unique<FacilityUpdater>(std::move(settings), *key, std::move(*running),
                                             std::move(*client));
}

}  // namespace corvantis::shell::updater
