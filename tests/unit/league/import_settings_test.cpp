/*
 * Checks the small JSON file that remembers which rune page the program owns and the last
 * selection it imported. The first part feeds text straight to read_import_settings; the rest goes
 * through load_import_settings and save_import_settings in a temporary folder. Loading creates the
 * folder that saving needs, so a test loads first or makes the folder itself. A save writes a
 * temporary file beside the target and then replaces it, so the old contents must survive any save
 * that fails or is killed.
 */
#include "league/import_settings.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "support/fake_league_process.hpp"

namespace corvantis::league {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary and closes with the statement, so a load that follows sees all the
// bytes.
void put(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Keeps two outcomes apart: a valid text that holds nothing gives an empty OwnedPage, while a
// refused one gives no value. The numbers sit at the edges: 18446744073709551615 is the largest
// 64-bit page id and one more is refused, as is a champion of 4294967296. In the array form the
// page id comes first, so [null,[4821,222]] has only a selection.
TEST(ImportSettings, ReadTable) {
    using Selection = std::pair<std::uint64_t, std::uint32_t>;
    const struct {
        const char* name;
        std::string text;
        std::optional<OwnedPage> owned;  // none: refused
    } cases[] = {
        {"an empty object", "{}", OwnedPage{}},
        {"an empty array", "[]", OwnedPage{}},
        {"white space around", " \t\r\n{}\n ", OwnedPage{}},
        {"the page id alone", R"({"pageId":7})", OwnedPage{7, std::nullopt}},
        {"the array form with one element", "[7]", OwnedPage{7, std::nullopt}},
        {"the array form with both", "[null,[4821,222]]",
         OwnedPage{std::nullopt, Selection{4821, 222}}},
        {"as written", R"({"pageId":18446744073709551615,"lastSelection":[4821,4294967295]})",
         OwnedPage{18446744073709551615ULL, Selection{4821, 4294967295U}}},
        {"another key skipped", R"({"pageId":7,"note":{"x":[1]}})", OwnedPage{7, std::nullopt}},
        {"a repeated key", R"({"pageId":7,"pageId":8})", std::nullopt},
        {"a negative page id", R"({"pageId":-1})", std::nullopt},
        {"a real page id", R"({"pageId":7.0})", std::nullopt},
        {"a page id as text", R"({"pageId":"7"})", std::nullopt},
        {"a page id past 64 bits", R"({"pageId":18446744073709551616})", std::nullopt},
        {"three selection elements", R"({"lastSelection":[4821,222,1]})", std::nullopt},
        {"a champion past 32 bits", R"({"lastSelection":[4821,4294967296]})", std::nullopt},
        {"a third array element", "[null,null,null]", std::nullopt},
        {"a malformed skipped value", R"({"note":[1,}")", std::nullopt},
        {"an empty file", "", std::nullopt},
        {"only white space", "  \n", std::nullopt},
        {"null", "null", std::nullopt},
        {"a number", "7", std::nullopt},
        {"something after the value", "{} x", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto read = read_import_settings(c.text);
        // Must stop the test on a mismatch, because *read is dereferenced below.
        ASSERT_EQ(read.has_value(), c.owned.has_value()) << c.name;
        if (c.owned) {
            EXPECT_EQ(*read, *c.owned) << c.name;
        }
    }
}

class ImportSettingsFileTest : public ::testing::Test {
protected:
    fs::path folder() const { return temp_.path() / "loadouts"; }
    // Named after the number that load() passes in, so each number has its own file.
    fs::path file() const { return folder() / "2533274.json"; }
    Result<LoadedImportSettings> load() { return load_import_settings(temp_.path(), 2533274); }

    testing::TempFolder temp_;
};

// A missing file is the normal first start and not an error. Loading makes the folder but leaves
// the file to the first save.
TEST_F(ImportSettingsFileTest, NoFileYetCreatesTheFolderAndHoldsNothing) {
    const auto loaded = load();
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->owned, OwnedPage{});
    EXPECT_EQ(loaded->path, file());
    EXPECT_TRUE(fs::is_directory(folder()));
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(ImportSettingsFileTest, SavesTheExactBytes) {
    ASSERT_TRUE(load());  // the saves of an import follow its load, which made the folder
    ASSERT_TRUE(save_import_settings(file(), OwnedPage{std::nullopt, {{4821, 222}}}));
    // An absent value is written as null and its key is kept, so both keys are in the file after
    // every save.
    EXPECT_EQ(testing::file_text(file()), R"({"pageId":null,"lastSelection":[4821,222]})");
    ASSERT_TRUE(save_import_settings(file(), OwnedPage{1001, std::nullopt}));
    EXPECT_EQ(testing::file_text(file()), R"({"pageId":1001,"lastSelection":null})");
    EXPECT_EQ(load()->owned, (OwnedPage{1001, std::nullopt}));
    // The temporary file has been moved over the target and may not remain beside it.
    EXPECT_FALSE(fs::exists(folder() / "2533274.tmp"));
}

// The two sentences separate a file that can't be taken in, being too large or a folder, from one
// that was read but holds something wrong.
TEST_F(ImportSettingsFileTest, SizeLimitAndTheTwoSentences) {
    fs::create_directories(folder());
    std::string padded = R"({"pageId":7})";
    // Pads the 12 bytes of JSON with spaces, so the content stays valid and only the size is
    // tested.
    padded.resize(4096, ' ');
    put(file(), padded);
    EXPECT_EQ(load()->owned, (OwnedPage{7, std::nullopt})) << "exactly 4,096 bytes";
    // 4,097 bytes of JSON that is still valid, so the size alone causes the refusal.
    put(file(), padded + " ");
    EXPECT_EQ(load(), fail("Import settings unavailable; your pages were left alone"));
    put(file(), R"({"pageId":"7"})");
    EXPECT_EQ(load(), fail("Import settings need recovery; your pages were left alone"));
    EXPECT_EQ(testing::file_text(file()), R"({"pageId":"7"})") << "a refused file is left as it is";
    fs::remove(file());
    fs::create_directory(file());
    EXPECT_EQ(load(), fail("Import settings unavailable; your pages were left alone"));
}

TEST_F(ImportSettingsFileTest, FolderProblems) {
    // The home folder arrives as a result that may itself have failed. Its own text "no home" is
    // replaced by the general sentence.
    EXPECT_EQ(load_import_settings(fail("no home"), 2533274), fail("Settings unavailable"));
    put(folder(), "a file where the folder belongs");
    EXPECT_EQ(load(), fail("Could not save import settings"));
}

TEST_F(ImportSettingsFileTest, AFailedSaveLeavesTheOldFile) {
    ASSERT_TRUE(load());
    ASSERT_TRUE(save_import_settings(file(), OwnedPage{1001, {{4821, 222}}}));
    const auto old = testing::file_text(file());
    // A folder with something in it now occupies the temporary file's name. It can't be opened for
    // writing, so the save fails before it touches the real file.
    fs::create_directories(folder() / "2533274.tmp" / "inside");

    EXPECT_EQ(save_import_settings(file(), OwnedPage{1002, {{4822, 222}}}),
              fail("Could not save import settings"));
    EXPECT_EQ(testing::file_text(file()), old);
}

TEST_F(ImportSettingsFileTest, ASaveKilledMidWriteLeavesTheOldFile) {
    ASSERT_TRUE(load());
    ASSERT_TRUE(save_import_settings(file(), OwnedPage{1001, {{4821, 222}}}));
    const auto old = testing::file_text(file());

    // The child is killed (SIGXFSZ) by its file size limit in the middle of writing the bytes.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The limit is 10 bytes and the text to save has 42, so the write can't finish. It is set
        // only in the child, which leaves the parent's later save unaffected.
        const rlimit limit{10, 10};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        (void)save_import_settings(file(), OwnedPage{1002, {{4822, 222}}});
        ::_exit(0);
    }
    int status = 0;
    // The child has to be gone before the file is examined; otherwise the checks could run ahead
    // of its write.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A normal exit would mean that the save was never interrupted, and the checks below would
    // then prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child was meant to die mid-write";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

    EXPECT_EQ(testing::file_text(file()), old);
    EXPECT_EQ(load()->owned, (OwnedPage{1001, {{4821, 222}}}));
    // The next save goes through despite the partial temporary left behind.
    ASSERT_TRUE(save_import_settings(file(), OwnedPage{1002, {{4822, 222}}}));
    // Comparing the exact bytes shows that the leftover was overwritten and not appended to.
    EXPECT_EQ(testing::file_text(file()), R"({"pageId":1002,"lastSelection":[4822,222]})");
}

}  // namespace
}  // namespace corvantis::league
