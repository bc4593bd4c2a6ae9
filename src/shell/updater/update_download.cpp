/*
 * Streams a package over HTTP into a fresh private file and hands it over only once its signature
 * verifies. Each chunk is checked against the size limit, written, hashed and then reported, in
 * that order. The UpdatePackage made at the start owns the folder and file, so an early return
 * drops it and the folder with it. Prehashed signatures need only the running hash; plain ones
 * need the whole file mapped back into memory.
 */
#include "shell/updater/update_download.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>

#include "shell/updater/update_fetch.hpp"
#include "support/files.hpp"

namespace corvantis::shell::updater {

namespace {

// A new folder only this user may enter, with the package file in it, open for writing.
Result<UpdatePackage> private_package_file(const std::filesystem::path& parent) {
    if (!support::make_directories(parent)) {
        return fail("the folder for downloads cannot be made");
    }
    // mkdtemp replaces the six X in place, so it needs a writable string; afterwards `pattern`
    // holds the real folder name.
    std::string pattern = (parent / "download-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return fail(std::string("mkdtemp: ") + std::strerror(errno));
    }
    std::filesystem::path folder = pattern;
    std::filesystem::path file = folder / package_file_name;
    // O_EXCL refuses a file that already exists. O_RDWR rather than write-only is needed because a
    // plain signature maps this same descriptor for reading.
    support::UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    // The package takes over the folder before the open is checked, so a failed open still removes
    // the folder made above.
    UpdatePackage package(folder, file, std::move(fd));
    if (!package.descriptor()) {
        return fail(std::string("open: ") + std::strerror(errno));
    }
    return package;
}

// write may take fewer bytes than offered, so the loop drops what was taken and offers the rest:
// 3000 of 8192 written leaves 5192. An interrupted call is retried; a result of zero counts as a
// failure, which keeps the loop from spinning.
Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return fail(std::string("write: ") + std::strerror(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// The plain algorithm signs the whole package, which is read back through a mapping.
class MappedFile {
public:
    MappedFile(int fd, std::size_t size) : size_(size) {
        // mmap rejects a length of zero, so an empty file keeps the null pointer; ok() accepts
        // that and bytes() gives an empty span.
        if (size_ > 0) {
            void* at = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            data_ = at == MAP_FAILED ? nullptr : at;
        }
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile() {
        if (data_ != nullptr) {
            ::munmap(data_, size_);
        }
    }
    bool ok() const { return size_ == 0 || data_ != nullptr; }
    std::span<const std::uint8_t> bytes() const {
        return {static_cast<const std::uint8_t*>(data_), data_ == nullptr ? 0 : size_};
    }

private:
    void* data_ = nullptr;
    std::size_t size_;
};

std::span<const std::uint8_t> as_bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

asio::awaitable<Result<UpdatePackage>> download_package(support::HttpClient client,
                                                        PackageDownload download) {
    auto package = private_package_file(download.parent);
    if (!package) {
        co_return std::unexpected(package.error());
    }
    std::string accept(package_media_type);
    auto response = co_await get_following_redirects(client, download.url, std::move(accept));
    if (!response) {
        co_return std::unexpected(response.error());
    }
    if (response->status() < 200 || response->status() > 299) {
        co_return fail("the download answered " + std::to_string(response->status()));
    }
    const std::optional<std::uint64_t> total = response->content_length();
    // This only spares a pointless transfer. The length may be absent, so the loop below counts
    // the bytes itself.
    if (total && *total > package_byte_limit) {
        co_return fail("the package is larger than allowed");
    }
    PackageHasher hasher;
    std::uint64_t received = 0;
    const int fd = package->descriptor().get();
    for (;;) {
        auto chunk = co_await response->next_body_chunk();
        if (!chunk) {
            co_return fail("the download broke off: " + std::string(to_string(chunk.error().kind)));
        }
        if (!*chunk) {
            break;
        }
        const std::string& bytes = **chunk;
        // The subtraction cannot wrap because `received` never exceeds the limit. With 100 bytes
        // of room left, a chunk of 100 passes and one of 101 fails.
        if (bytes.size() > package_byte_limit - received) {
            co_return fail("the package is larger than allowed");
        }
        received += bytes.size();
        if (auto written = write_all(fd, bytes); !written) {
            co_return std::unexpected(written.error());
        }
        hasher.update(as_bytes(bytes));
        if (download.on_chunk) {
            download.on_chunk(bytes.size(), total);
        }
    }
    const PackageHash hash = hasher.finish();
    std::span<const std::uint8_t> whole;
    // Declared outside the branch so that the mapping `whole` points into lasts until
    // verify_package() has read it.
    std::optional<MappedFile> mapped;
    if (download.signature.algorithm == SignatureAlgorithm::plain) {
        mapped.emplace(fd, static_cast<std::size_t>(received));
        if (!mapped->ok()) {
            co_return fail("the package cannot be read back");
        }
        whole = mapped->bytes();
    }
    if (auto verified = verify_package(download.signature, download.key, hash, whole); !verified) {
        co_return std::unexpected(verified.error());
    }
    co_return std::move(*package);
}

}  // namespace corvantis::shell::updater
