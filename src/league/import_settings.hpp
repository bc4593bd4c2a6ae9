#pragma once

// The per-account import settings: which rune page is the program's own and which champion
// selection was already handled. One small JSON file per account in the folder "loadouts" of
// the roaming data folder, named by the account's summoner id.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "support/files.hpp"
#include "support/result.hpp"

namespace corvantis::league {

inline constexpr std::string_view sentence_settings_unavailable = "Settings unavailable";
inline constexpr std::string_view sentence_import_settings_unsaved =
    "Could not save import settings";
inline constexpr std::string_view sentence_import_settings_unavailable =
    "Import settings unavailable; your pages were left alone";
inline constexpr std::string_view sentence_import_settings_recovery =
    "Import settings need recovery; your pages were left alone";

inline constexpr std::size_t import_settings_limit = 4'096;

struct OwnedPage {
    std::optional<std::uint64_t> pageId;
    // Session id and champion id of the last selection whose import went past its checks.
    std::optional<std::pair<std::uint64_t, std::uint32_t>> lastSelection;
    friend bool operator==(const OwnedPage&, const OwnedPage&) = default;
};

struct LoadedImportSettings {
    OwnedPage owned;
    std::filesystem::path path;  // where the later saves of the same import write
};

// The file's bytes: {"pageId":<id or null>,"lastSelection":[<session>,<champion>] or null}.
std::string write_import_settings(const OwnedPage& owned);

// The file's content as the reader accepts it; the error is a diagnostic.
Result<OwnedPage> read_import_settings(std::string_view bytes);

// At most 4,097 bytes, so that a longer file is known to be too long.
support::FileResult<std::string> read_import_settings_file(const std::filesystem::path& path);

// Creates the "loadouts" folder when needed; a missing file is an OwnedPage with nothing in it.
Result<LoadedImportSettings> load_import_settings(
    const Result<std::filesystem::path>& roaming_folder, std::uint64_t summoner_id);

// Replaces the file through "<summonerId>.tmp" beside it, so an interrupted save leaves the old
// file whole rather than an empty or partial one that every later load would refuse.
Status save_import_settings(const std::filesystem::path& path, const OwnedPage& owned);

}  // namespace corvantis::league
