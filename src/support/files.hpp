#pragma once

// Whole-file reads and writes over POSIX calls. Contents are byte strings (std::string), so
// JSON readers take them as they are.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

namespace corvantis::support {

enum class FileErrorKind {
    missing,       // the file does not exist (ENOENT); callers treat this as "nothing saved yet"
    too_large,     // the file holds more bytes than the caller's limit
    not_regular,   // a folder, FIFO, device or socket where a file belongs; never read or written
    failed,        // any other failure: permissions, a folder in the way, I/O, a bad argument
    not_replaced,  // write_file_atomic only: the temporary was written but the rename failed
};

std::string_view to_string(FileErrorKind kind);
std::ostream& operator<<(std::ostream& out, FileErrorKind kind);

struct FileError {
    FileErrorKind kind;
    std::string text;  // diagnostic such as "open /x/y: Permission denied"; never user-facing
};

std::ostream& operator<<(std::ostream& out, const FileError& error);

template <class T>
using FileResult = std::expected<T, FileError>;
using FileStatus = FileResult<void>;

// Owns one POSIX file descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();
    // Closes now and reports close(2)'s result: for a written file a failed close can mean lost
    // data, which the destructor could not report. Returns 0 or an errno value.
    int close();

private:
    int fd_ = -1;
};

// Reads the file to its end, but never more than limit + 1 bytes: a file longer than `limit`
// gives too_large (one whose size says so is not read at all), a file of exactly `limit` bytes
// is read whole. Only a regular file is read, and the open never waits: a FIFO, a device or a
// folder in its place gives not_regular. A symbolic link is followed.
FileResult<std::string> read_file_limited(const std::filesystem::path& path, std::size_t limit);

// What tells one content of a file from another without reading it: a file replaced by a
// rename has another inode, and every write moves the change time on (also when the writer
// puts the modification time back).
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;  // since the epoch, as the file system keeps it
    std::int64_t changed_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

FileResult<FileStamp> file_stamp(const std::filesystem::path& path);

struct StampedBytes {
    std::string bytes;
    FileStamp stamp;  // of the file as it was opened for this read
};

// read_file_limited, with the stamp of the very file that was read.
FileResult<StampedBytes> read_file_limited_stamped(const std::filesystem::path& path,
                                                   std::size_t limit);

// Creates the file or truncates it, and writes `bytes` in place (no temporary, no fsync). Like
// the writes below, it never waits on a FIFO and writes nothing but a regular file.
FileStatus write_file(const std::filesystem::path& path, std::string_view bytes);

// rename(2): replaces an existing target file in one step.
FileStatus move_file_over(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates the folder and its missing parents; an existing folder is fine, a file in the way is
// an error.
FileStatus make_directories(const std::filesystem::path& path);

// Writes `bytes` to `temporary_name` (a plain file name) in the target's folder, fsyncs it and
// renames it over `target`. On any failure the target keeps its old content. A temporary that
// could not be written whole is removed (failed); when only the rename fails (not_replaced) the
// complete temporary stays, and the next write of the same file truncates it.
FileStatus write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                             std::string_view temporary_name);

// Keeps the file at `from` also under `to`, without copying a byte: a hard link made under
// `temporary_name` in `to`'s folder, then renamed over `to`. A file far too large to copy is kept
// so, holes and all. Fails where the file system has no hard links; `from` is never changed.
FileStatus link_file_over(const std::filesystem::path& from, const std::filesystem::path& to,
                          std::string_view temporary_name);

}  // namespace corvantis::support
