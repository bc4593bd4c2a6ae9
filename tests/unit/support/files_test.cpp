#include "support/files.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace corvantis::support {
namespace {

namespace fs = std::filesystem;

// Every case works as root too: permission bits stop nothing there, so failures come from
// folders and links in the way instead.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "corvantis-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path path(const std::string& name) const { return dir_ / name; }

    void put(const fs::path& file, const std::string& bytes) const {
        std::ofstream(file, std::ios::binary) << bytes;
    }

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
            bytes[i] = static_cast<char>('a' + i % 26);
        }
        const fs::path file = path("data");
        put(file, bytes);
        auto read = read_file_limited(file, c.limit);
        if (c.accepted) {
            ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error();
            EXPECT_EQ(*read, bytes) << c.name;
        } else {
            ASSERT_FALSE(read.has_value()) << c.name;
            EXPECT_EQ(read.error().kind, FileErrorKind::too_large) << c.name;
        }
    }
}

TEST_F(FilesTest, ReadsTellAMissingFileFromOneThatCannotBeRead) {
    put(path("plain"), "x");
    fs::create_directory(path("folder"));
    const struct {
        const char* name;
        fs::path path;
        FileErrorKind kind;
    } cases[] = {
        {"no such file", path("absent.json"), FileErrorKind::missing},
        {"no such parent folder", path("absent") / "file.json", FileErrorKind::missing},
        {"a folder, not a file", path("folder"), FileErrorKind::failed},
        {"a file used as a folder", path("plain") / "file.json", FileErrorKind::failed},
    };
    for (const auto& c : cases) {
        auto limited = read_file_limited(c.path, 1024);
        ASSERT_FALSE(limited.has_value()) << c.name;
        EXPECT_EQ(limited.error().kind, c.kind) << c.name << ": " << limited.error();

        auto whole = read_file_whole(c.path);
        ASSERT_FALSE(whole.has_value()) << c.name;
        EXPECT_EQ(whole.error().kind, c.kind) << c.name << ": " << whole.error();
    }
}

TEST_F(FilesTest, ReadWholeReadsPastSeveralChunksIntact) {
    std::string bytes(300'001, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7919 % 251);
    }
    put(path("big"), bytes);
    auto read = read_file_whole(path("big"));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, bytes);
}

TEST_F(FilesTest, WriteFileCreatesAndTruncatesInPlace) {
    const fs::path file = path("settings.json");
    ASSERT_TRUE(write_file(file, "a much longer first content"));
    ASSERT_TRUE(write_file(file, "{}"));
    EXPECT_EQ(content(file), "{}");

    ASSERT_TRUE(write_file(file, ""));
    EXPECT_EQ(content(file), "");
}

TEST_F(FilesTest, WriteFileIntoAMissingFolderFails) {
    auto written = write_file(path("absent") / "file.json", "{}");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind, FileErrorKind::missing) << written.error();
}

TEST_F(FilesTest, MoveFileOverReplacesTheTarget) {
    put(path("new"), "new");
    put(path("old"), "old");
    ASSERT_TRUE(move_file_over(path("new"), path("old")));
    EXPECT_EQ(content(path("old")), "new");
    EXPECT_FALSE(fs::exists(path("new")));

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
        fs::remove(target);
        if (c.old_target) {
            put(target, *c.old_target);
        }
        if (c.stale_temporary) {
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
        EXPECT_FALSE(fs::exists(dir_.parent_path() / "preferences.tmp")) << c.name;
    }
}

TEST_F(FilesTest, AtomicWriteDoesNotFollowALinkAtTheTemporaryName) {
    const fs::path elsewhere = path("elsewhere");
    put(elsewhere, "untouched");
    put(path("preferences.json"), "old");
    fs::create_symlink(elsewhere, path("preferences.tmp"));

    auto written = write_file_atomic(path("preferences.json"), "new", "preferences.tmp");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind, FileErrorKind::failed);
    EXPECT_EQ(content(elsewhere), "untouched");
    EXPECT_EQ(content(path("preferences.json")), "old");
    EXPECT_TRUE(fs::is_symlink(path("preferences.tmp")));
}

TEST_F(FilesTest, AtomicWriteIntoAMissingFolderCreatesNothing) {
    auto written = write_file_atomic(path("absent") / "preferences.json", "new", "preferences.tmp");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind, FileErrorKind::failed);
    EXPECT_FALSE(fs::exists(path("absent")));
}

}  // namespace
}  // namespace corvantis::support
