/*
 * Reads the update manifest and decides whether it holds an offer for the running program. Checks
 * go from the outside in: strict JSON, the record, the version, then the one platform entry and
 * its signature file. The version comparison comes last, so errors found by those checks are
 * reported even when the manifest names nothing newer. The JsonRecord specialisations tell the
 * record reader which JSON field fills which member.
 */
#include "shell/updater/update_manifest.hpp"

#include <nlohmann/json.hpp>
#include <string>

#include "shell/updater/update_signature.hpp"
#include "support/json_parse.hpp"
#include "support/json_record.hpp"

namespace corvantis::shell::updater {

namespace {

struct ManifestRecord {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    // Kept as raw JSON so that only the requested platform's entry is decoded later.
    nlohmann::json platforms;
};

struct PlatformRecord {
    std::string url;
    std::string signature;
};

}  // namespace

}  // namespace corvantis::shell::updater

// Stands outside the updater namespace because the template belongs to corvantis::support, and
// before read_manifest() because a specialisation must be declared before its first use.
template <>
struct corvantis::support::JsonRecord<corvantis::shell::updater::ManifestRecord> {
    using R = corvantis::shell::updater::ManifestRecord;
    static constexpr std::string_view name = "struct Manifest";
    static constexpr auto fields =
        std::tuple{json_field("version", &R::version), json_field("notes", &R::notes),
                   json_field("pub_date", &R::pub_date), json_field("platforms", &R::platforms)};
};

template <>
struct corvantis::support::JsonRecord<corvantis::shell::updater::PlatformRecord> {
    using R = corvantis::shell::updater::PlatformRecord;
    static constexpr std::string_view name = "struct Platform";
    static constexpr auto fields =
        std::tuple{json_field("url", &R::url), json_field("signature", &R::signature)};
};

namespace corvantis::shell::updater {

Result<std::optional<UpdateOffer>> read_manifest(std::string_view text,
                                                 const SemanticVersion& running,
                                                 std::string_view platform) {
    auto document = support::parse_json_strict(text, manifest_byte_limit);
    if (!document) {
        return std::unexpected(document.error());
    }
    // The record reader also takes arrays of field values; the manifest is objects only.
    if (!document->is_object()) {
        return fail("the manifest is not an object");
    }
    auto manifest = support::read_record<ManifestRecord>(*document);
    if (!manifest) {
        return std::unexpected(manifest.error());
    }
    auto version = parse_semantic_version(manifest->version);
    if (!version) {
        return fail("the manifest's version: " + version.error());
    }
    // find() on a JSON value that is not an object returns end(), so without this check malformed
    // platforms would pass for a missing entry and give no offer instead of an error.
    if (!manifest->platforms.is_object()) {
        return fail("the manifest's platforms are not an object");
    }
    auto entry = manifest->platforms.find(platform);
    std::optional<PlatformRecord> release;
    if (entry != manifest->platforms.end()) {
        if (!entry->is_object()) {
            return fail("the platform entry is not an object");
        }
        auto read = support::read_record<PlatformRecord>(*entry);
        if (!read) {
            return std::unexpected(read.error());
        }
        // A signature that is no signature file could never verify: refused here, not offered
        // only to fail every download.
        if (auto signature = read_package_signature(read->signature); !signature) {
            return fail("the platform entry's signature: " + signature.error());
        }
        release = std::move(*read);
    }
    // No offer is an empty result, not an error. With 0.1.9 running, 0.1.10 is offered, since 10
    // and 9 compare as numbers; with 0.1.5 running, neither 0.1.5 nor 0.1.5-rc.1 is.
    if (compare(*version, running) <= 0 || !release) {
        return std::optional<UpdateOffer>();
    }
    UpdateOffer offer;
    offer.version = std::move(manifest->version);
    offer.notes = std::move(manifest->notes);
    offer.download_url = std::move(release->url);
    // The signature travels on in its base64 form; the parsed one above served only as a check.
    offer.signature = std::move(release->signature);
    return std::optional<UpdateOffer>(std::move(offer));
}

}  // namespace corvantis::shell::updater
