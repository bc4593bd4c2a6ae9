/*
 * Loads and saves the small settings file of one account. Loading yields the record together with
 * its path, and a later save is given that path. A missing file counts as a fresh start, while a
 * file that cannot be read or understood stops the load and is left as it is.
 */
#include "league/import_settings.hpp"

#include <tuple>

#include "support/json_record.hpp"

template <>
struct corvantis::support::JsonRecord<corvantis::league::OwnedPage> {
    static constexpr std::string_view name = "struct OwnedPage";
    static constexpr auto fields = std::tuple{
        json_field("pageId", &league::OwnedPage::pageId, json_default),
        json_field("lastSelection", &league::OwnedPage::lastSelection, json_default),
    };
};

namespace corvantis::league {

// The text can be joined by hand because it holds only numbers and null, nothing that needs
// escaping. The keys have to match the table above. Page 7 with selection (12, 103) gives
// {"pageId":7,"lastSelection":[12,103]}.
std::string write_import_settings(const OwnedPage& owned) {
    std::string text = "{\"pageId\":";
    text += owned.pageId ? std::to_string(*owned.pageId) : "null";
    text += ",\"lastSelection\":";
    if (owned.lastSelection) {
        text += "[" + std::to_string(owned.lastSelection->first) + "," +
                std::to_string(owned.lastSelection->second) + "]";
    } else {
        text += "null";
    }
    text += "}";
    return text;
}

Result<OwnedPage> read_import_settings(std::string_view bytes) {
    return support::parse_record<OwnedPage>(bytes, import_settings_limit);
}

support::FileResult<std::string> read_import_settings_file(const std::filesystem::path& path) {
    // Reads one byte past the limit at most: a longer file is too_large.
    return support::read_file_limited(path, import_settings_limit);
}

Result<LoadedImportSettings> load_import_settings(
    const Result<std::filesystem::path>& roaming_folder, std::uint64_t summoner_id) {
    if (!roaming_folder) {
        return fail(std::string(sentence_settings_unavailable));
    }
    const auto folder = *roaming_folder / "loadouts";
    // The folder is made before the file is read, so a place where it cannot be created is
    // reported at load rather than at the first save.
    if (!support::make_directories(folder)) {
        return fail(std::string(sentence_import_settings_unsaved));
    }
    auto path = folder / (std::to_string(summoner_id) + ".json");
    auto bytes = read_import_settings_file(path);
    if (!bytes) {
        // Only a missing file may become an empty OwnedPage. Treating other read errors the same
        // way would forget which page is owned, and a later save could replace the record that
        // still knows it.
        if (bytes.error().kind == support::FileErrorKind::missing) {
            return LoadedImportSettings{OwnedPage{}, std::move(path)};
        }
        return fail(std::string(sentence_import_settings_unavailable));
    }
    auto owned = read_import_settings(*bytes);
    if (!owned) {
        return fail(std::string(sentence_import_settings_recovery));
    }
    return LoadedImportSettings{std::move(*owned), std::move(path)};
}

Status save_import_settings(const std::filesystem::path& path, const OwnedPage& owned) {
    // The temporary name follows the account: 42.json is written through 42.tmp, so saves for two
    // accounts do not share one.
    const auto temporary = path.stem().string() + ".tmp";
    if (!support::write_file_atomic(path, write_import_settings(owned), temporary)) {
        return fail(std::string(sentence_import_settings_unsaved));
    }
    return Status{};
}

}  // namespace corvantis::league
