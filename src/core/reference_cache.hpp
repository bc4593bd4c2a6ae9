#pragma once

// The reference cache: one `Cached` record per champion in "references-v1" of the local data
// folder, written whole through a temporary file. Its JSON form is {"data": ..., "etag": ...}.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/shared_states.hpp"
#include "shell/shell.hpp"
#include "support/files.hpp"
#include "support/json_record.hpp"
#include "support/result.hpp"

namespace corvantis::support {

// Object form: "data" required (null included), "etag" absent, null or text; other members
// skipped, a repeated one refused. Array form: exactly [data, etag].
template <>
struct JsonRecord<core::Cached> {
    static constexpr std::string_view name = "struct Cached";
    static constexpr auto fields = std::tuple{
        json_field("data", &core::Cached::data),
        json_field("etag", &core::Cached::etag),
    };
};

}  // namespace corvantis::support

namespace corvantis::core {

inline constexpr std::uint32_t max_champion_id = 100'000;
// Both a stored record and a response body.
inline constexpr std::size_t reference_size_limit = 2'097'152;
inline constexpr std::string_view reference_folder_name = "references-v1";

// "<local data>/references-v1/<id>.json"; touches nothing on disk. Fails with "Invalid
// champion" or "Cache unavailable".
Result<std::filesystem::path> reference_cache_path(const shell::Shell& shell,
                                                   std::uint32_t champion_id);

// The stored record, or none for any failure (missing, unreadable, over the limit, invalid).
std::optional<Cached> read_cached_reference(const shell::Shell& shell, std::uint32_t champion_id);

// A stored record with the stamp of the file it was read from. No stamp when the file was
// modified less than a second before the read: a writer rewriting it in place within the file
// system's clock tick could leave the stamp unchanged.
struct LocalCopy {
    SharedCached cached;  // never null
    std::optional<support::FileStamp> stamp;
};

// The record stored at `path` (a reference_cache_path), or none as for read_cached_reference;
// `known` is answered without reading when its stamp is the file's current one.
std::optional<LocalCopy> read_local_copy(const std::filesystem::path& path,
                                         std::optional<LocalCopy> known);

// Appends the JSON form; false only when the writer fails (a text that is not UTF-8).
bool write_cached(const Cached& cached, std::string& out);

Cached clone_cached(const Cached& cached);

// The extension replaced by "tmp", or ".tmp" appended when the file name has none.
std::filesystem::path with_tmp_extension(const std::filesystem::path& path);

// The move's own error is dropped.
std::string cache_replace_error(const support::FileError& error);

// The command bodies. cache_reference answers null or a sentence; cached_reference the
// record's JSON form, "null" when there is no valid copy, or a sentence.
Status cache_reference(const shell::Shell& shell, std::uint32_t champion_id,
                       const Cached& reference);
Result<std::string> cached_reference(const shell::Shell& shell, std::uint32_t champion_id);

}  // namespace corvantis::core
