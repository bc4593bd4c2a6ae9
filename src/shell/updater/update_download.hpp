#pragma once

// The streamed package download: into a new private folder (mode 0700) under the cache folder,
// hashed on the way, verified before anyone may run it.

#include <asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "shell/update_package.hpp"
#include "shell/updater/update_signature.hpp"
#include "support/http_client.hpp"
#include "support/result.hpp"

namespace corvantis::shell::updater {

inline constexpr std::uint64_t package_byte_limit = 512ull * 1024 * 1024;
inline constexpr std::string_view package_media_type = "application/octet-stream";
inline constexpr std::string_view package_file_name = "installer";

using ChunkCallback = std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)>;

struct PackageDownload {
    std::string url;
    std::filesystem::path parent;  // the private folder is made inside it
    PublicKey key;
    PackageSignature signature;
    ChunkCallback on_chunk;
};

// Fails on a transport failure, a status outside 200-299, more than 512 MiB, a file that cannot
// be written, or a signature that does not verify; the folder is gone then.
asio::awaitable<Result<UpdatePackage>> download_package(support::HttpClient client,
                                                        PackageDownload download);

}  // namespace corvantis::shell::updater
