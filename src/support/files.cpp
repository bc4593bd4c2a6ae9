#include "support/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>
#include <utility>

#include "support/wipe.hpp"

namespace corvantis::support {

namespace {

constexpr std::size_t read_chunk = 64 * 1024;

std::unexpected<FileError> error(FileErrorKind kind, std::string_view what,
                                 const std::filesystem::path& path, int err) {
    std::string text(what);
    text += ' ';
    text += path.string();
    if (err != 0) {
        text += ": ";
        text += std::generic_category().message(err);
    }
    return std::unexpected(FileError{kind, std::move(text)});
}

std::unexpected<FileError> system_error(std::string_view what, const std::filesystem::path& path,
                                        int err) {
    return error(err == ENOENT ? FileErrorKind::missing : FileErrorKind::failed, what, path, err);
}

FileResult<UniqueFd> open_fd(const std::filesystem::path& path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return system_error("open", path, errno);
    }
    return UniqueFd(fd);
}

// Reads until the end or until `most` bytes are in; more than that is never requested.
FileResult<std::string> read_up_to(int fd, const std::filesystem::path& path, std::size_t most) {
    std::string bytes;
    while (bytes.size() < most) {
        const std::size_t want = std::min(read_chunk, most - bytes.size());
        const std::size_t have = bytes.size();
        bytes.resize(have + want);
        const ssize_t got = ::read(fd, bytes.data() + have, want);
        if (got < 0) {
            const int err = errno;
            bytes.resize(have);
            if (err == EINTR) {
                continue;
            }
            wipe(bytes);
            return error(FileErrorKind::failed, "read", path, err);
        }
        bytes.resize(have + static_cast<std::size_t>(got));
        if (got == 0) {
            break;
        }
    }
    return bytes;
}

std::size_t most_for(std::size_t limit) {
    return limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1;
}

std::int64_t nanoseconds_of(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileStamp stamp_of(const struct stat& status) {
    return FileStamp{static_cast<std::uint64_t>(status.st_dev),
                     static_cast<std::uint64_t>(status.st_ino),
                     static_cast<std::uint64_t>(status.st_size), nanoseconds_of(status.st_mtim),
                     nanoseconds_of(status.st_ctim)};
}

// O_NONBLOCK: a FIFO in the way without a reader fails the open (ENXIO) instead of holding it;
// with a reader it is opened, and then refused like any other file that is not a regular one.
FileResult<UniqueFd> open_for_writing(const std::filesystem::path& path, int flags) {
    auto fd = open_fd(path, flags | O_NONBLOCK | O_NOCTTY, 0666);
    if (!fd) {
        return fd;
    }
    struct stat status {};
    if (::fstat(fd->get(), &status) != 0) {
        return system_error("fstat", path, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return error(FileErrorKind::not_regular, "open", path, 0);
    }
    // Writes to a regular file never wait anyway; the flag is dropped so nothing can see it.
    if (::fcntl(fd->get(), F_SETFL, ::fcntl(fd->get(), F_GETFL) & ~O_NONBLOCK) != 0) {
        return system_error("fcntl", path, errno);
    }
    return fd;
}

FileStatus write_all(int fd, std::string_view bytes, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return error(FileErrorKind::failed, "write", path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return {};
}

// A temporary name must stay in the target's folder and must not be the target itself, or the
// first write would already destroy the content the rename is meant to replace.
bool usable_temporary_name(std::string_view name, const std::filesystem::path& target) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos &&
           target.filename() != name;
}

}  // namespace

std::string_view to_string(FileErrorKind kind) {
    switch (kind) {
        case FileErrorKind::missing:
            return "missing";
        case FileErrorKind::too_large:
            return "too_large";
        case FileErrorKind::not_regular:
            return "not_regular";
        case FileErrorKind::failed:
            return "failed";
        case FileErrorKind::not_replaced:
            return "not_replaced";
    }
    return "unknown";
}

std::ostream& operator<<(std::ostream& out, FileErrorKind kind) {
    return out << to_string(kind);
}

std::ostream& operator<<(std::ostream& out, const FileError& error) {
    return out << error.kind << " (" << error.text << ")";
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    close();
}

int UniqueFd::release() {
    return std::exchange(fd_, -1);
}

int UniqueFd::close() {
    if (fd_ < 0) {
        return 0;
    }
    // Linux releases the descriptor even when close fails (also on EINTR): never retry.
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
}

FileResult<std::string> read_file_limited(const std::filesystem::path& path, std::size_t limit) {
    auto read = read_file_limited_stamped(path, limit);
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return std::move(read->bytes);
}

FileResult<FileStamp> file_stamp(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return system_error("stat", path, errno);
    }
    return stamp_of(status);
}

FileResult<StampedBytes> read_file_limited_stamped(const std::filesystem::path& path,
                                                   std::size_t limit) {
    // Looked at before the open too: opening a device can have effects of its own.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return system_error("stat", path, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return error(FileErrorKind::not_regular, "open", path, 0);
    }
    // Without O_NONBLOCK a FIFO put in the file's place after the stat would hold the open
    // until some writer came.
    auto fd = open_fd(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    if (::fstat(fd->get(), &status) != 0) {
        return system_error("fstat", path, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return error(FileErrorKind::not_regular, "open", path, 0);
    }
    // A file that says it is larger is not read at all; one that grows is still cut at the limit.
    if (static_cast<std::uint64_t>(status.st_size) > limit) {
        return error(FileErrorKind::too_large, "read", path, 0);
    }
    auto bytes = read_up_to(fd->get(), path, most_for(limit));
    if (!bytes) {
        return std::unexpected(std::move(bytes.error()));
    }
    if (bytes->size() > limit) {
        wipe(*bytes);
        return error(FileErrorKind::too_large, "read", path, 0);
    }
    return StampedBytes{std::move(*bytes), stamp_of(status)};
}

FileStatus write_file(const std::filesystem::path& path, std::string_view bytes) {
    auto fd = open_for_writing(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    if (auto written = write_all(fd->get(), bytes, path); !written) {
        return written;
    }
    if (const int err = fd->close(); err != 0) {
        return error(FileErrorKind::failed, "close", path, err);
    }
    return {};
}

FileStatus move_file_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return system_error("rename", from, errno);
    }
    return {};
}

FileStatus make_directories(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) {
        return error(ec == std::errc::no_such_file_or_directory ? FileErrorKind::missing
                                                                : FileErrorKind::failed,
                     "mkdir", path, ec.value());
    }
    // create_directories answers success for an existing path of any kind.
    if (!std::filesystem::is_directory(path, ec)) {
        return error(FileErrorKind::failed, "mkdir", path, ENOTDIR);
    }
    return {};
}

FileStatus write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                             std::string_view temporary_name) {
    if (!usable_temporary_name(temporary_name, target)) {
        return error(FileErrorKind::failed, "unusable temporary name for", target, EINVAL);
    }
    const std::filesystem::path folder = target.parent_path();
    const std::filesystem::path temporary = folder / temporary_name;

    // O_NOFOLLOW: the temporary must be our own file, not a link that sends the bytes elsewhere
    // and is then renamed over the target.
    auto fd = open_for_writing(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
    if (!fd) {
        // Nothing was created (a folder or link in the way, no permission): nothing to remove.
        return std::unexpected(FileError{FileErrorKind::failed, std::move(fd.error().text)});
    }
    auto discard = [&](FileError failure) -> FileStatus {
        fd->close();
        ::unlink(temporary.c_str());
        return std::unexpected(std::move(failure));
    };
    if (auto written = write_all(fd->get(), bytes, temporary); !written) {
        return discard(written.error());
    }
    // Without this a crash soon after the rename can leave an empty target on some filesystems.
    if (::fsync(fd->get()) != 0) {
        return discard(error(FileErrorKind::failed, "fsync", temporary, errno).error());
    }
    if (const int err = fd->close(); err != 0) {
        return discard(error(FileErrorKind::failed, "close", temporary, err).error());
    }
    // A failed rename keeps the complete temporary: the target is untouched, and the next
    // write of the same file truncates the temporary anyway.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        return error(FileErrorKind::not_replaced, "rename", temporary, errno);
    }
    // Makes the rename itself durable. The target is already replaced at this point, so a
    // failure here changes nothing the caller could act on.
    if (auto dir =
            open_fd(folder.empty() ? std::filesystem::path(".") : folder, O_RDONLY | O_DIRECTORY)) {
        ::fsync(dir->get());
    }
    return {};
}

FileStatus link_file_over(const std::filesystem::path& from, const std::filesystem::path& to,
                          std::string_view temporary_name) {
    // The temporary is removed first: named like the file to keep, it would remove that file.
    if (!usable_temporary_name(temporary_name, to) || from.filename() == temporary_name) {
        return error(FileErrorKind::failed, "unusable temporary name for", to, EINVAL);
    }
    const std::filesystem::path temporary = to.parent_path() / temporary_name;
    // A temporary left by an earlier failure would make link fail; a folder there stays.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) {
        return system_error("unlink", temporary, errno);
    }
    // link(2) does not follow a symbolic link at `from`: the link itself is what is kept.
    if (::link(from.c_str(), temporary.c_str()) != 0) {
        return system_error("link", from, errno);
    }
    if (::rename(temporary.c_str(), to.c_str()) != 0) {
        const int err = errno;
        ::unlink(temporary.c_str());
        return error(FileErrorKind::not_replaced, "rename", temporary, err);
    }
    return {};
}

}  // namespace corvantis::support
