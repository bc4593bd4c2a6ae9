/*
 * Keeps one JSON record per champion on disk and reads it back. read_record serves both read
 * functions: read_cached_reference drops the file stamp, while read_local_copy uses it to avoid
 * reading an unchanged file again. cache_reference builds and checks the whole text before it
 * touches the disk, and cached_reference turns a stored record back into text.
 */
#include "core/reference_cache.hpp"

#include <chrono>
#include <memory>
#include <utility>

#include "core/reference_pack.hpp"
#include "support/json_record_write.hpp"

namespace corvantis::core {

Result<std::filesystem::path> reference_cache_path(const shell::Shell& shell,
                                                   std::uint32_t champion_id) {
    // Accepts 1 to 100000. The file name comes from the number alone, so it cannot contain a path
    // separator.
    if (champion_id == 0 || champion_id > max_champion_id) {
        return fail("Invalid champion");
    }
    auto folder = shell.local_data_folder();
    if (!folder) {
        return fail("Cache unavailable");
    }
    return *folder / reference_folder_name / (std::to_string(champion_id) + ".json");
}

namespace {

struct StampedRecord {
    Cached cached;
    support::FileStamp stamp;
};

// Read and parse failures both end as none, so callers cannot tell a missing file from an invalid
// one.
std::optional<StampedRecord> read_record(const std::filesystem::path& path) {
    auto read = support::read_file_limited_stamped(path, reference_size_limit);
    if (!read) {
        return std::nullopt;
    }
    // Read straight from the text, so a member given twice refuses the record.
    auto cached = support::parse_record<Cached>(read->bytes, reference_size_limit);
    if (!cached) {
        return std::nullopt;
    }
    return StampedRecord{std::move(*cached), read->stamp};
}

}  // namespace

std::optional<Cached> read_cached_reference(const shell::Shell& shell, std::uint32_t champion_id) {
    auto path = reference_cache_path(shell, champion_id);
    if (!path) {
        return std::nullopt;
    }
    auto record = read_record(*path);
    if (!record) {
        return std::nullopt;
    }
    return std::move(record->cached);
}

std::optional<LocalCopy> read_local_copy(const std::filesystem::path& path,
                                         std::optional<LocalCopy> known) {
    // A known copy without a stamp never matches here and is read again.
    if (known && known->stamp && support::file_stamp(path) == *known->stamp) {
        return known;
    }
    // When this read fails the answer is none, even if a known copy was passed in.
    auto record = read_record(path);
    if (!record) {
        return std::nullopt;
    }
    constexpr std::int64_t settled_ns = 1'000'000'000;
    const auto read_at = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    // A file modified 0.4 s before the read gets no stamp, so the next call reads it again; one
    // modified 3 s before keeps its stamp. A modification time in the future gives a negative age
    // and also counts as unsettled.
    const bool settled = read_at - record->stamp.modified_ns >= settled_ns;
    return LocalCopy{std::make_shared<const Cached>(std::move(record->cached)),
                     settled ? std::optional<support::FileStamp>(record->stamp) : std::nullopt};
}

// On false, `out` may hold part of a record; both callers here discard it.
bool write_cached(const Cached& cached, std::string& out) {
    support::JsonWriter writer(out);
    support::write_record(writer, cached);
    return writer.ok();
}

Cached clone_cached(const Cached& cached) {
    return Cached{cached.data, cached.etag};
}

std::filesystem::path with_tmp_extension(const std::filesystem::path& path) {
    auto temporary = path;
    return temporary.replace_extension("tmp");
}

std::string cache_replace_error(const support::FileError&) {
    return "Could not replace cached reference";
}

Status cache_reference(const shell::Shell& shell, std::uint32_t champion_id,
                       const Cached& reference) {
    auto path = reference_cache_path(shell, champion_id);
    if (!path) {
        return std::unexpected(std::move(path.error()));
    }
    // The pack must itself name this champion, or it would be stored under another one's id.
    if (!pack_names_champion(reference.data, champion_id)) {
        return fail("Mismatched reference");
    }
    std::string text;
    text.reserve(128);
    if (!write_cached(reference, text)) {
        return fail("Invalid reference");
    }
    // Measured on the finished text, tag included. read_record applies the same limit, so a larger
    // record could be written but not read back.
    if (text.size() > reference_size_limit) {
        return fail("Reference too large");
    }
    const auto folder = path->parent_path();
    if (folder.empty()) {
        return fail("Cache unavailable");
    }
    if (!support::make_directories(folder)) {
        return fail("Could not create cache");
    }
    // The tag is stored as given; refresh_reference decides whether it may be sent.
    auto written =
        support::write_file_atomic(*path, text, with_tmp_extension(*path).filename().string());
    // A failed replacement gets its own sentence; other write failures share the general one.
    if (!written) {
        if (written.error().kind == support::FileErrorKind::not_replaced) {
            return fail(cache_replace_error(written.error()));
        }
        return fail("Could not cache reference");
    }
    return {};
}

Result<std::string> cached_reference(const shell::Shell& shell, std::uint32_t champion_id) {
    // The path is built here only for its error. read_cached_reference turns a bad id into none,
    // which would be answered as "null" below.
    if (auto path = reference_cache_path(shell, champion_id); !path) {
        return std::unexpected(std::move(path.error()));
    }
    auto cached = read_cached_reference(shell, champion_id);
    if (!cached) {
        return std::string("null");
    }
    std::string text;
    text.reserve(128);
    if (!write_cached(*cached, text)) {
        // A record read from disk is valid UTF-8 throughout; this cannot be reached in practice.
        return std::string("null");
    }
    return text;
}

}  // namespace corvantis::core
