/*
 * Exercises the file helpers on real files in a temporary folder made anew for each test. It
 * covers limited and stamped reads, writes in place, moves, folder creation, atomic writes and
 * links put over an existing name. The helpers return either success or an error whose kind is
 * compared with the expected one. Tests arrange the folder with the fixture's own stream helpers,
 * call the function under test, and then inspect the names and contents left behind, so a failed
 * call is also judged by what it did not touch.
 */
#include "support/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace corvantis::support {
namespace {

namespace fs = std::filesystem;

// Every case works as root too: permission bits stop nothing there, so failures come from
// folders, FIFOs and links in the way instead (the one case of a permission says what root sees).
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the six X characters in this string's buffer, so
        // dir_ can be taken from it only after the call.
        std::string pattern = (fs::temp_directory_path() / "corvantis-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path path(const std::string& name) const { return dir_ / name; }

    void put(const fs::path& file, const std::string& bytes) const {
        // The temporary stream truncates the file on opening and closes at the end of this
        // statement, so the bytes can be read back as soon as put returns.
        std::ofstream(file, std::ios::binary) << bytes;
    }

    // A file that cannot be opened also yields an empty string, so an empty result alone does not
    // show that the file exists.
    static std::string content(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // A folder with one file inside, so that neither rmdir nor a rename over it can succeed.
    void make_full_folder(const fs::path& folder) const {
        fs::create_directory(folder);
        put(folder / "inside", "keep");
    }

    fs::path dir_;
};

TEST_F(FilesTest, ReadLimitedAcceptsUpToTheLimitAndRefusesOneByteMore) {
    constexpr std::size_t limit = 4096;
    const struct {
        const char* name;
        std::size_t size;
        std::size_t limit;
        bool accepted;
    } cases[] = {
        {"empty file", 0, limit, true},
        {"one below the limit", limit - 1, limit, true},
        {"exactly the limit", limit, limit, true},
        {"one byte over", limit + 1, limit, false},
        {"far over, past one read chunk", 200'000, limit, false},
        {"limit zero, empty file", 0, 0, true},
        {"limit zero, one byte", 1, 0, false},
        {"large limit, large file", 200'000, 2'097'152, true},
    };
    for (const auto& c : cases) {
        std::string bytes(c.size, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // The pattern repeats every 26 bytes, which does not divide 4096, so a block that is
            // lost or doubled shows up in the comparison.
            bytes[i] = static_cast<char>('a' + i % 26);
        }
        const fs::path file = path("data");
        // The cases share one name; put truncates it, so the size on disk is the case's own and
        // not that of a longer predecessor.
        put(file, bytes);
        auto read = read_file_limited(file, c.limit);
        if (c.accepted) {
            // The limit is inclusive: 4096 bytes pass with a limit of 4096, and 0 bytes pass with
            // a limit of 0.
            ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error();
            EXPECT_EQ(*read, bytes) << c.name;
        } else {
            ASSERT_FALSE(read.has_value()) << c.name;
            EXPECT_EQ(read.error().kind, FileErrorKind::too_large) << c.name;
        }
    }
}

TEST_F(FilesTest, ReadsOnlyARegularFileAndNeverWaitsOnAnother) {
    put(path("plain"), "plain bytes");
    fs::create_directory(path("folder"));
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(path("fifo with a writer").c_str(), 0600), 0);
    // A writer that stays: a FIFO opened so would give data, not an end, were it read.
    UniqueFd reader(::open(path("fifo with a writer").c_str(), O_RDONLY | O_NONBLOCK));
    // A non-blocking open for writing fails on a FIFO that has no reader, so the reader above has
    // to be opened first.
    UniqueFd writer(::open(path("fifo with a writer").c_str(), O_WRONLY | O_NONBLOCK));
    ASSERT_TRUE(writer);
    // This byte stays in the FIFO through all the reads below and is collected at the end of the
    // test.
    ASSERT_EQ(::write(writer.get(), "x", 1), 1);
    // Two gigabytes that take no room: only their size may be looked at.
    put(path("huge"), "");
    // 2LL << 30 is 2,147,483,648, one more than a signed 32-bit integer holds, hence the LL.
    ASSERT_EQ(::truncate(path("huge").c_str(), 2LL << 30), 0);
    fs::create_symlink(path("plain"), path("link to plain"));
    fs::create_symlink(path("fifo"), path("link to fifo"));
    fs::create_symlink(path("absent"), path("dangling link"));
    put(path("unreadable"), "secret");
    fs::permissions(path("unreadable"), fs::perms::none);
    // As root with its override of permissions the file is read after all.
    const bool can_read_anything = ::access(path("unreadable").c_str(), R_OK) == 0;
    // With no kind set, the loop below expects a successful read of the "secret" bytes; otherwise
    // it expects failed. The probe thus picks the branch that fits the user running the test.
    const std::optional<FileErrorKind> unreadable =
        can_read_anything ? std::nullopt : std::optional(FileErrorKind::failed);

    const struct {
        const char* name;
        fs::path path;
        std::optional<FileErrorKind> kind;  // none: read, with these bytes
        std::string_view bytes = "plain bytes";
    } cases[] = {
        {"a regular file", path("plain"), std::nullopt},
        {"a link to a regular file is followed", path("link to plain"), std::nullopt},
        {"no such file", path("absent.json"), FileErrorKind::missing},
        {"no such parent folder", path("absent") / "file.json", FileErrorKind::missing},
        {"a dangling link", path("dangling link"), FileErrorKind::missing},
        {"a folder", path("folder"), FileErrorKind::not_regular},
        {"a FIFO without a writer", path("fifo"), FileErrorKind::not_regular},
        {"a FIFO with a writer", path("fifo with a writer"), FileErrorKind::not_regular},
        {"a link to a FIFO", path("link to fifo"), FileErrorKind::not_regular},
        {"a character device", "/dev/zero", FileErrorKind::not_regular},
        {"a sparse file of 2 GiB", path("huge"), FileErrorKind::too_large},
        {"a file used as a folder", path("plain") / "file.json", FileErrorKind::failed},
        {"a file without read permission", path("unreadable"), unreadable, "secret"},
    };
    for (const auto& c : cases) {
        // 1024 is far above the 11 bytes of "plain bytes" and far below the sparse file, so that
        // file is the one case that meets the limit.
        auto limited = read_file_limited(c.path, 1024);
        auto stamped = read_file_limited_stamped(c.path, 1024);
        if (!c.kind) {
            ASSERT_TRUE(limited.has_value()) << c.name << ": " << limited.error();
            EXPECT_EQ(*limited, c.bytes) << c.name;
            ASSERT_TRUE(stamped.has_value()) << c.name << ": " << stamped.error();
            EXPECT_EQ(stamped->bytes, c.bytes) << c.name;
            // Nothing writes to the file between the read and this call, so a stamp taken afresh
            // by path must equal the one returned with the bytes.
            EXPECT_EQ(stamped->stamp, *file_stamp(c.path)) << c.name;
            continue;
        }
        ASSERT_FALSE(limited.has_value()) << c.name;
        EXPECT_EQ(limited.error().kind, *c.kind) << c.name << ": " << limited.error();
        ASSERT_FALSE(stamped.has_value()) << c.name;
        EXPECT_EQ(stamped.error().kind, *c.kind) << c.name << ": " << stamped.error();
    }
    // The one byte in the FIFO is still there: the reader took nothing from it.
    char byte = 0;
    // The writer is still open, so if the byte had been consumed this non-blocking read would
    // return -1 instead of 1.
    EXPECT_EQ(::read(reader.get(), &byte, 1), 1);
    EXPECT_EQ(fs::file_size(path("huge")), 2ULL << 30);
}

TEST_F(FilesTest, ReadLimitedReadsPastSeveralChunksIntact) {
    std::string bytes(300'001, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // 251 is prime and does not divide 7919, so the sequence 0, 138, 25 and so on repeats only
        // every 251 bytes. Chunks of a power-of-two size never line up with it, and swapped or
        // repeated chunks would be noticed. Zero bytes and values above 127 occur too.
        bytes[i] = static_cast<char>(i * 7919 % 251);
    }
    put(path("big"), bytes);
    // The limit equals the size, so the inclusive bound is also tested on a file longer than one
    // chunk.
    auto read = read_file_limited(path("big"), bytes.size());
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, bytes);
}

TEST_F(FilesTest, WriteFileCreatesAndTruncatesInPlace) {
    const fs::path file = path("settings.json");
    ASSERT_TRUE(write_file(file, "a much longer first content"));
    // Two bytes over 27: without truncation the tail of the first content would follow the braces.
    ASSERT_TRUE(write_file(file, "{}"));
    EXPECT_EQ(content(file), "{}");

    // Writing nothing must still empty the file, not skip the write.
    ASSERT_TRUE(write_file(file, ""));
    EXPECT_EQ(content(file), "");
}

TEST_F(FilesTest, WriteFileIntoAMissingFolderFails) {
    auto written = write_file(path("absent") / "file.json", "{}");
    ASSERT_FALSE(written.has_value());
    // Here the absent parent is reported as missing; the atomic write reports failed for the same
    // situation.
    EXPECT_EQ(written.error().kind, FileErrorKind::missing) << written.error();
}

TEST_F(FilesTest, MoveFileOverReplacesTheTarget) {
    put(path("new"), "new");
    put(path("old"), "old");
    ASSERT_TRUE(move_file_over(path("new"), path("old")));
    EXPECT_EQ(content(path("old")), "new");
    EXPECT_FALSE(fs::exists(path("new")));

    // The first move used up the source, so this one has nothing to move. It must fail before the
    // target is harmed.
    auto moved = move_file_over(path("new"), path("old"));
    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(moved.error().kind, FileErrorKind::missing);
    EXPECT_EQ(content(path("old")), "new");
}

TEST_F(FilesTest, MakeDirectoriesCreatesParentsAndAcceptsAnExistingFolder) {
    const fs::path nested = path("a") / "b" / "c";
    ASSERT_TRUE(make_directories(nested));
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_TRUE(make_directories(nested)) << "an existing folder is fine";

    put(path("file"), "x");
    const struct {
        const char* name;
        fs::path path;
    } refused[] = {
        {"a file where the folder should be", path("file")},
        {"a file where a parent should be", path("file") / "sub"},
    };
    // A plain file in the way is reported as failed, whether it sits at the last component or at a
    // parent, and it must not be replaced by a folder.
    for (const auto& c : refused) {
        auto made = make_directories(c.path);
        ASSERT_FALSE(made.has_value()) << c.name;
        EXPECT_EQ(made.error().kind, FileErrorKind::failed) << c.name << ": " << made.error();
    }
    EXPECT_EQ(content(path("file")), "x");
}

TEST_F(FilesTest, AtomicWriteReplacesTheTargetAndLeavesNoTemporary) {
    const fs::path target = path("preferences.json");
    const struct {
        const char* name;
        std::optional<std::string> old_target;
        std::optional<std::string> stale_temporary;
    } cases[] = {
        {"no target yet", std::nullopt, std::nullopt},
        {"an old target", "old", std::nullopt},
        {"a temporary left by an earlier failure", "old", "stale and longer than the new"},
    };
    for (const auto& c : cases) {
        // The cases share one folder, so the target of the case before has to go, or "no target
        // yet" would hold only by its place in the table.
        fs::remove(target);
        if (c.old_target) {
            put(target, *c.old_target);
        }
        if (c.stale_temporary) {
            // The stale text has 29 bytes and the new content 18, so a temporary reused without
            // truncation would carry its tail into the target.
            put(path("preferences.tmp"), *c.stale_temporary);
        }
        auto written = write_file_atomic(target, R"({"preferences":{}})", "preferences.tmp");
        ASSERT_TRUE(written.has_value()) << c.name << ": " << written.error();
        EXPECT_EQ(content(target), R"({"preferences":{}})") << c.name;
        EXPECT_FALSE(fs::exists(path("preferences.tmp"))) << c.name;
    }
}

TEST_F(FilesTest, FailedAtomicWriteKeepsTheOldTarget) {
    const fs::path target = path("preferences.json");
    const struct {
        const char* name;
        std::string temporary;
        bool temporary_is_full_folder;  // a non-empty folder sits where the temporary goes
        bool target_is_full_folder;     // the rename cannot replace a non-empty folder
        // In this table not_replaced means that the temporary was complete and only the rename
        // failed; failed means that things stopped before that. The checks on the leftover
        // temporary below depend on this difference.
        FileErrorKind kind;
    } cases[] = {
        {"temporary name taken by a folder", "preferences.tmp", true, false, FileErrorKind::failed},
        {"target is a folder", "preferences.tmp", false, true, FileErrorKind::not_replaced},
        {"temporary named like the target", "preferences.json", false, false,
         FileErrorKind::failed},
        {"temporary outside the folder", "../preferences.tmp", false, false, FileErrorKind::failed},
        {"temporary in a subfolder", "sub/preferences.tmp", false, false, FileErrorKind::failed},
        {"empty temporary name", "", false, false, FileErrorKind::failed},
    };
    for (const auto& c : cases) {
        // remove_all is needed because an earlier case may have left a non-empty folder at either
        // name, which fs::remove cannot delete.
        fs::remove_all(target);
        fs::remove_all(path("preferences.tmp"));
        if (c.target_is_full_folder) {
            make_full_folder(target);
        } else {
            put(target, "old");
        }
        if (c.temporary_is_full_folder) {
            make_full_folder(path("preferences.tmp"));
        }

        auto written = write_file_atomic(target, "new", c.temporary);
        ASSERT_FALSE(written.has_value()) << c.name;
        EXPECT_EQ(written.error().kind, c.kind) << c.name << ": " << written.error();

        if (c.target_is_full_folder) {
            EXPECT_EQ(content(target / "inside"), "keep") << c.name;
        } else {
            // This matters most for the temporary named like the target: writing to it would
            // overwrite the old content before any rename.
            EXPECT_EQ(content(target), "old") << c.name;
        }
        if (c.temporary_is_full_folder) {
            // Not ours to remove: the folder and its content stay.
            EXPECT_EQ(content(path("preferences.tmp") / "inside"), "keep") << c.name;
        } else if (c.kind == FileErrorKind::not_replaced) {
            // A failed rename leaves the complete new content for the next write to overwrite.
            EXPECT_EQ(content(path("preferences.tmp")), "new") << c.name;
        } else {
            // A temporary that could not be written whole never stays.
            EXPECT_FALSE(fs::exists(path("preferences.tmp"))) << c.name;
        }
        // For "../preferences.tmp" this is where the name would lead, outside dir_ and so out of
        // reach of TearDown.
        EXPECT_FALSE(fs::exists(dir_.parent_path() / "preferences.tmp")) << c.name;
    }
}

TEST_F(FilesTest, AtomicWriteDoesNotFollowALinkAtTheTemporaryName) {
    const fs::path elsewhere = path("elsewhere");
    put(elsewhere, "untouched");
    put(path("preferences.json"), "old");
    // The link points to an existing file, so an open that followed it would succeed and put the
    // new content into that file.
    fs::create_symlink(elsewhere, path("preferences.tmp"));

    auto written = write_file_atomic(path("preferences.json"), "new", "preferences.tmp");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind, FileErrorKind::failed);
    EXPECT_EQ(content(elsewhere), "untouched");
    EXPECT_EQ(content(path("preferences.json")), "old");
    // is_symlink looks at the name itself, so this shows that the refused link was neither deleted
    // nor replaced by a regular file.
    EXPECT_TRUE(fs::is_symlink(path("preferences.tmp")));
}

TEST_F(FilesTest, WritesNeverWaitOnAFifoInTheWayNorWriteIntoIt) {
    put(path("preferences.json"), "old");
    const struct {
        const char* name;
        bool atomic;  // the FIFO sits at the temporary name of an atomic write
        bool with_reader;
    } cases[] = {
        {"in place, no reader", false, false},
        {"in place, a reader waiting", false, true},
        {"at the temporary name, no reader", true, false},
        {"at the temporary name, a reader waiting", true, true},
    };
    for (const auto& c : cases) {
        // An atomic case meets the FIFO at its temporary name, while an in-place case gets the
        // FIFO as the very file to write.
        const fs::path fifo = path(c.atomic ? "preferences.tmp" : "settings.fifo");
        fs::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << c.name;
        // Declared outside the if so that the descriptor stays open during the write and for the
        // final read; it closes at the end of the round.
        UniqueFd reader;
        if (c.with_reader) {
            reader = UniqueFd(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
            ASSERT_TRUE(reader) << c.name;
        }
        auto written = c.atomic
                           ? write_file_atomic(path("preferences.json"), "new", "preferences.tmp")
                           : write_file(fifo, "new");
        ASSERT_FALSE(written.has_value()) << c.name;
        // A non-blocking open for writing fails on a FIFO without a reader, which gives failed.
        // With a reader the open can succeed, so the in-place write has to refuse by file type,
        // which gives not_regular. At the temporary name both situations are reported as failed.
        EXPECT_EQ(written.error().kind,
                  c.with_reader && !c.atomic ? FileErrorKind::not_regular : FileErrorKind::failed)
            << c.name << ": " << written.error();
        EXPECT_EQ(content(path("preferences.json")), "old") << c.name;
        EXPECT_TRUE(fs::is_fifo(fifo)) << c.name << ": not ours to remove";
        if (c.with_reader) {
            char byte = 0;
            // With no writer left and nothing stored, the read reports end of file as 0; a result
            // of 1 would mean that part of "new" had arrived.
            EXPECT_EQ(::read(reader.get(), &byte, 1), 0) << c.name << ": bytes went into the FIFO";
        }
    }
}

TEST_F(FilesTest, LinkFileOverKeepsTheFileItselfWithoutCopyingIt) {
    const fs::path kept = path("preferences.refused.json");
    // lstat describes a symbolic link itself instead of its target, which the link case needs to
    // compare inodes. The check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    const auto stat_of = [](const fs::path& file) {
        struct stat status {};
        EXPECT_EQ(::lstat(file.c_str(), &status), 0) << file;
        return status;
    };
    const struct {
        const char* name;
        bool stale_temporary;
        bool old_kept;
        bool symbolic_link;  // the file is a link to a sparse file elsewhere
    } cases[] = {
        {"nothing kept yet", false, false, false},
        {"an earlier kept file is replaced", false, true, false},
        {"a temporary left by an earlier failure", true, true, false},
        {"a symbolic link is kept as the link", false, false, true},
    };
    for (const auto& c : cases) {
        // After a successful case the kept name and the original share one inode. Removing the
        // names first makes the puts below create new files; writing to an old name would change
        // the shared file under both. For a symbolic link, remove deletes the link and not its
        // target.
        for (const char* name : {"preferences.json", "preferences.refused.json",
                                 "preferences.refused.tmp", "elsewhere"}) {
            fs::remove(path(name));
        }
        // In the link case the large file lies at "elsewhere" and preferences.json merely points
        // to it; otherwise preferences.json is the large file.
        const fs::path sparse = path(c.symbolic_link ? "elsewhere" : "preferences.json");
        put(sparse, "");
        ASSERT_EQ(::truncate(sparse.c_str(), 2LL << 30), 0) << c.name;
        if (c.symbolic_link) {
            fs::create_symlink(sparse, path("preferences.json"));
        }
        if (c.old_kept) {
            put(kept, "an older refused file");
        }
        if (c.stale_temporary) {
            put(path("preferences.refused.tmp"), "stale");
        }
        // Taken before the call, so the comparisons below show that the inode was carried over and
        // not made by the call.
        const auto before = stat_of(path("preferences.json"));

        auto linked = link_file_over(path("preferences.json"), kept, "preferences.refused.tmp");
        ASSERT_TRUE(linked.has_value()) << c.name << ": " << linked.error();
        const auto after = stat_of(kept);
        // Equal inode numbers mean a second name for the same file; a copy would have an inode of
        // its own.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name << ": not the same file";
        // The 2 GiB are a hole with hardly any blocks behind it, so a growing block count would
        // reveal that data had been written out.
        EXPECT_EQ(after.st_blocks, before.st_blocks) << c.name;
        // The original name must remain and still lead to the same inode: the file is linked, not
        // moved.
        EXPECT_EQ(stat_of(path("preferences.json")).st_ino, before.st_ino) << c.name;
        EXPECT_EQ(fs::is_symlink(kept), c.symbolic_link) << c.name;
        EXPECT_EQ(fs::file_size(sparse), 2ULL << 30) << c.name;
        EXPECT_FALSE(fs::exists(path("preferences.refused.tmp"))) << c.name;
    }
}

TEST_F(FilesTest, FailedLinkFileOverLeavesBothNamesAsTheyWere) {
    put(path("preferences.json"), "user's");
    make_full_folder(path("folder"));
    const struct {
        const char* name;
        fs::path from;
        fs::path to;
        // Names the intermediate link made before the rename; it must differ from both the file
        // and the kept name, as the last two cases require.
        std::string temporary = "kept.tmp";
        FileErrorKind kind;
    } cases[] = {
        {"no file to keep", path("absent.json"), path("kept.json"), "kept.tmp",
         FileErrorKind::missing},
        {"a full folder where it is kept", path("preferences.json"), path("folder"), "kept.tmp",
         FileErrorKind::not_replaced},
        {"a temporary named like the file", path("preferences.json"), path("kept.json"),
         "preferences.json", FileErrorKind::failed},
        {"a temporary named like the kept file", path("preferences.json"), path("kept.json"),
         "kept.json", FileErrorKind::failed},
    };
    for (const auto& c : cases) {
        auto linked = link_file_over(c.from, c.to, c.temporary);
        ASSERT_FALSE(linked.has_value()) << c.name;
        EXPECT_EQ(linked.error().kind, c.kind) << c.name << ": " << linked.error();
        // With the temporary named like the file, clearing a stale temporary first, as the test
        // above expects for leftovers, would delete the user's only copy.
        EXPECT_EQ(content(path("preferences.json")), "user's") << c.name;
        EXPECT_EQ(content(path("folder") / "inside"), "keep") << c.name;
        EXPECT_FALSE(fs::exists(path("kept.json"))) << c.name;
        // Unlike the atomic write, which keeps its complete temporary after a failed rename, this
        // call leaves none even when the kind is not_replaced.
        EXPECT_FALSE(fs::exists(path("kept.tmp"))) << c.name;
    }
}

TEST_F(FilesTest, AtomicWriteIntoAMissingFolderCreatesNothing) {
    auto written = write_file_atomic(path("absent") / "preferences.json", "new", "preferences.tmp");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind, FileErrorKind::failed);
    // The atomic write does not create parent folders; that is left to make_directories.
    EXPECT_FALSE(fs::exists(path("absent")));
}

}  // namespace
}  // namespace corvantis::support
