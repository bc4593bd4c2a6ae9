/*
 * Checks loading and storing of preferences.json in the shell's roaming folder, on real files. A
 * load that finds a fault answers the defaults, raises settings_error and leaves the file alone;
 * it fails outright when there is no roaming folder. A store takes the overlay's position from its
 * window, writes preferences.tmp and renames it over the file. If a regular file is there that a
 * load refuses, the store first keeps it as preferences.refused.json, so its bytes are not lost.
 */
#include "core/preferences_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

#include "support/fake_shell.hpp"

namespace corvantis::core {
namespace {

namespace fs = std::filesystem;

class PreferencesFileTest : public ::testing::Test {
protected:
    fs::path folder() const { return *shell_.roaming_data_folder(); }
    fs::path file() const { return folder() / "preferences.json"; }

    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the test goes on. Binary mode keeps them exactly as given.
    void put(const std::string& bytes) const {
        fs::create_directories(folder());
        std::ofstream(file(), std::ios::binary) << bytes;
    }

    // A file that is not there reads as an empty string, so comparing with a text that is not
    // empty also proves that the file exists.
    static std::string content(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    testing::FakeShell shell_;
};

// Compared byte for byte, so it fixes the order of the fields and the form of the numbers, such as
// 1.0. The outer position is the overlay window's starting place in the fake shell, not a
// preference.
constexpr const char* default_file =
    R"({"preferences":{"opacity":0.94,"scale":1.0,"showStats":true,"showBuild":true,)"
    R"("showLogo":true,"autoShow":true,"autoRunes":true,"autoSpells":true,)"
    R"("followChampion":true,"hotkeys":{"toggle":"Ctrl+Shift+O","edit":"Ctrl+Shift+E",)"
    R"("augments":"Ctrl+Shift+A"},"minimizeToTray":false,"closeBehavior":"ask",)"
    R"("championId":222,"queueId":420,"position":"BOTTOM"},"position":[1500,80]})";

TEST_F(PreferencesFileTest, MissingFileGivesDefaultsWithoutErrorAndCreatesNothing) {
    auto loaded = load_preferences(shell_);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->preferences, Preferences{});
    EXPECT_EQ(loaded->position, std::nullopt);
    EXPECT_FALSE(loaded->settings_error);
    EXPECT_FALSE(fs::exists(folder()));
}

// One fault drops the whole record, the saved position included. An unknown key is a fault inside
// preferences but is skipped beside it. A short array fills the first fields and leaves the others
// at their defaults, for preferences and for hotkeys alike.
TEST_F(PreferencesFileTest, LoadTable) {
    Preferences opacity_08;
    opacity_08.opacity = 0.8;
    Preferences three_from_array;
    three_from_array.opacity = 0.7;
    three_from_array.scale = 1.2;
    three_from_array.showStats = false;
    Preferences only_toggle;
    only_toggle.hotkeys.toggle = "Ctrl+Alt+T";
    // Every field away from its default, so each element of the array form is seen to count.
    const std::string fifteen =
        R"([0.7,1.2,false,false,false,false,false,false,false,)"
        R"(["Ctrl+Alt+1","Ctrl+Alt+2","Ctrl+Alt+3"],true,"quit",103,450,"ALL")";
    // Holds the same values as the text above, in field order. That text stops before its closing
    // bracket, so one row can close it and the next can add a sixteenth element.
    Preferences all_fifteen{0.7,   1.2,    false, false, false,
                            false, false,  false, false, {"Ctrl+Alt+1", "Ctrl+Alt+2", "Ctrl+Alt+3"},
                            true,  "quit", 103,   450,   "ALL"};

    const struct {
        const char* name;
        std::string bytes;
        Preferences preferences;
        // No position can mean absent, null or refused; only settings_error tells the last apart.
        std::optional<SavedPosition> position;
        bool settings_error;
    } cases[] = {
        {"empty file", "", {}, {}, true},
        {"white space only", " \n\t ", {}, {}, true},
        {"only null", "null", {}, {}, true},
        {"lone opening brace", "{", {}, {}, true},
        {"byte-order mark before a valid document", "\xEF\xBB\xBF{}", {}, {}, true},
        {"empty object", "{}", {}, {}, false},
        {"empty preferences object", R"({"preferences":{}})", {}, {}, false},
        {"opacity 0.5 drops the saved position too",
         R"({"preferences":{"opacity":0.5},"position":[10,20]})",
         {},
         {},
         true},
        {"unknown key inside preferences",
         R"({"preferences":{"opacity":0.8,"colour":"red"}})",
         {},
         {},
         true},
        {"unknown key beside preferences is skipped",
         R"({"preferences":{"opacity":0.8},"theme":{"x":[1,2]}})",
         opacity_08,
         {},
         false},
        {"repeated key inside preferences",
         R"({"preferences":{"opacity":0.8,"opacity":0.9}})",
         {},
         {},
         true},
        {"repeated top-level key", R"({"preferences":{},"preferences":{}})", {}, {}, true},
        {"position of one element", R"({"position":[1]})", {}, {}, true},
        {"position of three elements", R"({"position":[1,2,3]})", {}, {}, true},
        {"position holding a real", R"({"position":[1.5,2]})", {}, {}, true},
        {"position beyond 32 bits", R"({"position":[2147483648,0]})", {}, {}, true},
        {"position below the signed 32-bit minimum",
         R"({"position":[0,-2147483649]})",
         {},
         {},
         true},
        {"position at the signed 32-bit limits",
         R"({"position":[-2147483648,2147483647]})",
         {},
         SavedPosition{std::numeric_limits<std::int32_t>::min(),
                       std::numeric_limits<std::int32_t>::max()},
         false},
        {"negative position", R"({"position":[-1920,-5]})", {}, SavedPosition{-1920, -5}, false},
        {"null position", R"({"position":null})", {}, {}, false},
        {"championId written as a real", R"({"preferences":{"championId":222.0}})", {}, {}, true},
        {"negative queueId", R"({"preferences":{"queueId":-420}})", {}, {}, true},
        {"null value of a field", R"({"preferences":{"showStats":null}})", {}, {}, true},
        {"preferences array of three",
         R"({"preferences":[0.7,1.2,false]})",
         three_from_array,
         {},
         false},
        {"preferences array of fifteen",
         R"({"preferences":)" + fifteen + "]}",
         all_fifteen,
         {},
         false},
        {"preferences array of sixteen", R"({"preferences":)" + fifteen + ",1]}", {}, {}, true},
        {"stored as an array", R"([{"opacity":0.8},[3,4]])", opacity_08, SavedPosition{3, 4},
         false},
        {"stored array of three", R"([{},null,1])", {}, {}, true},
        {"hotkeys with only toggle",
         R"({"preferences":{"hotkeys":{"toggle":"Ctrl+Alt+T"}}})",
         only_toggle,
         {},
         false},
        {"hotkeys as an array of one",
         R"({"preferences":{"hotkeys":["Ctrl+Alt+T"]}})",
         only_toggle,
         {},
         false},
        {"a repeated modifier in a shortcut",
         R"({"preferences":{"hotkeys":{"toggle":"Ctrl+Ctrl+O"}},"position":[10,20]})",
         {},
         {},
         true},
        {"trailing text", R"({} x)", {}, {}, true},
        {"the default file", default_file, {}, SavedPosition{1500, 80}, false},
    };
    for (const auto& c : cases) {
        put(c.bytes);
        auto loaded = load_preferences(shell_);
        ASSERT_TRUE(loaded) << c.name << ": " << loaded.error();
        EXPECT_EQ(loaded->preferences, c.preferences) << c.name;
        EXPECT_EQ(loaded->position, c.position) << c.name;
        EXPECT_EQ(loaded->settings_error, c.settings_error) << c.name;
        EXPECT_EQ(content(file()), c.bytes) << c.name << ": the load rewrote the file";
    }
}

TEST_F(PreferencesFileTest, UnreadableFileGivesDefaultsWithError) {
    fs::create_directories(file());  // a folder where the file should be
    auto loaded = load_preferences(shell_);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->preferences, Preferences{});
    EXPECT_TRUE(loaded->settings_error);
}

TEST_F(PreferencesFileTest, LoadFailsOnlyWithoutARoamingFolder) {
    shell_.fail("roaming_data_folder");
    EXPECT_FALSE(load_preferences(shell_));
}

TEST_F(PreferencesFileTest, StoreWritesTheDefaultsInTheirExactForm) {
    ASSERT_TRUE(store_preferences(shell_, Preferences{}));
    EXPECT_EQ(content(file()), default_file);
    // The temporary was renamed into place, so nothing is left of it.
    EXPECT_FALSE(fs::exists(folder() / "preferences.tmp"));
}

TEST_F(PreferencesFileTest, StoredFileReadsBackTheSameRecord) {
    Preferences changed;
    changed.opacity = 0.7;
    changed.scale = 1.3;
    changed.hotkeys = {"Alt+9", "Ctrl+F1", "Ctrl+Alt+Shift+A"};
    changed.closeBehavior = "tray";
    changed.position = "ALL";
    changed.queueId = 2400;
    // The largest unsigned 32-bit number, which a signed 32-bit type would lose on the way through
    // the file.
    changed.championId = 4294967295u;
    // The store reads this position itself; it is not part of the preferences passed to it.
    shell_.edit_window("overlay", [](testing::FakeWindow& w) { w.outer = {-1200, 33}; });
    ASSERT_TRUE(store_preferences(shell_, changed));
    auto loaded = load_preferences(shell_);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->preferences, changed);
    EXPECT_EQ(loaded->position, (SavedPosition{-1200, 33}));
    EXPECT_FALSE(loaded->settings_error);
}

// A position that cannot be read does not stop the store. A missing overlay window does, as the
// next test shows.
TEST_F(PreferencesFileTest, UnreadableOverlayPositionIsStoredAsNull) {
    shell_.fail("outer_position", "overlay");
    ASSERT_TRUE(store_preferences(shell_, Preferences{}));
    EXPECT_TRUE(content(file()).ends_with(R"("position":"BOTTOM"},"position":null})"));
}

// Each block has its own shell, so a planted failure cannot reach the next one.
TEST_F(PreferencesFileTest, StoreFailuresAnswerTheirSentences) {
    {
        testing::FakeShell shell;
        shell.fail("roaming_data_folder");
        EXPECT_EQ(store_preferences(shell, {}).error(), "Settings directory is unavailable");
    }
    {
        testing::FakeShell shell;
        shell.remove_window("overlay");
        EXPECT_EQ(store_preferences(shell, {}).error(), "Overlay is unavailable");
        EXPECT_FALSE(fs::exists(*shell.roaming_data_folder() / "preferences.json"));
    }
    {
        testing::FakeShell shell;
        // A file where the settings folder's parent should be.
        fs::create_directories(shell.temp_root());
        std::ofstream(shell.temp_root() / "roaming") << "x";
        EXPECT_EQ(store_preferences(shell, {}).error(), "Could not create settings directory");
    }
    {
        testing::FakeShell shell;
        Preferences bad;
        // A lone 0xFF byte is not valid UTF-8, which JSON text has to be, so the record cannot be
        // turned into the file's text.
        bad.position = "\xFF";
        EXPECT_EQ(store_preferences(shell, bad).error(), "Invalid settings");
    }
    {
        testing::FakeShell shell;
        // A folder cannot be opened as a file, and the entry inside keeps a plain remove from
        // clearing it away.
        fs::create_directories(*shell.roaming_data_folder() / "preferences.tmp" / "inside");
        EXPECT_EQ(store_preferences(shell, {}).error(), "Could not save settings");
    }
}

TEST_F(PreferencesFileTest, FailedRenameKeepsTheOldFile) {
    // A full folder in place of the file: the temporary is written, the rename over it fails.
    fs::create_directories(file());
    std::ofstream(file() / "old") << "old content";
    auto stored = store_preferences(shell_, Preferences{});
    ASSERT_FALSE(stored);
    // The error is that of the rename, not of keeping the old file, so a folder at this path is
    // not treated as a refused file to be kept.
    EXPECT_EQ(stored.error(), "Could not replace settings");
    EXPECT_EQ(content(file() / "old"), "old content");
    // The complete new text stays behind in the temporary when only the rename fails.
    EXPECT_EQ(content(folder() / "preferences.tmp"), default_file);
}

TEST_F(PreferencesFileTest, AFileLoadRefusesIsKeptUnchangedBeforeItIsWrittenOver) {
    // The first three are JSON that breaks a rule and the fourth is cut short. The last needs its
    // length given because its zero byte would otherwise end the string.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"a value out of range", R"({"preferences":{"opacity":7},"position":[10,20]})"},
        {"a key of a newer version", R"({"preferences":{"closeBehavior":"quit","glow":true}})"},
        {"a lower-case shortcut key", R"({"preferences":{"hotkeys":{"toggle":"Ctrl+Shift+o"}}})"},
        {"not JSON", "{\"preferences\":{\"scale\":1.2"},
        {"bytes that are no text", std::string("\xff\x00\xfe", 3)},
    };
    for (const auto& c : cases) {
        put(c.bytes);
        // Removes what the previous row kept, so a file found later was made by this row.
        fs::remove(folder() / "preferences.refused.json");
        auto loaded = load_preferences(shell_);
        ASSERT_TRUE(loaded);
        ASSERT_TRUE(loaded->settings_error) << c.name;

        ASSERT_TRUE(store_preferences(shell_, loaded->preferences)) << c.name;
        EXPECT_EQ(content(folder() / "preferences.refused.json"), c.bytes) << c.name;
        EXPECT_EQ(content(file()), default_file) << c.name;
        EXPECT_FALSE(fs::exists(folder() / "preferences.refused.tmp")) << c.name;

        // The next write goes over the program's own file and keeps the refused one as it is.
        Preferences changed;
        changed.closeBehavior = "quit";
        ASSERT_TRUE(store_preferences(shell_, changed)) << c.name;
        EXPECT_EQ(content(folder() / "preferences.refused.json"), c.bytes) << c.name;
        auto again = load_preferences(shell_);
        ASSERT_TRUE(again);
        EXPECT_FALSE(again->settings_error) << c.name;
        EXPECT_EQ(again->preferences.closeBehavior, "quit") << c.name;
    }
}

TEST_F(PreferencesFileTest, AFileTooLargeToReadIsKeptByALinkNeverCopied) {
    const struct {
        const char* name;
        std::uint64_t size;
        bool sparse;
    } cases[] = {
        {"a sparse file of 2 GiB", 2ULL << 30, true},
        {"one byte over the limit", preferences_size_limit + 1, false},
    };
    for (const auto& c : cases) {
        fs::remove(folder() / "preferences.refused.json");
        put(c.sparse ? "" : std::string(c.size, ' '));
        // Growing an empty file this way gives it 2 GiB of length with hardly any blocks on disk.
        // The other row already has its full size, so the call changes nothing there.
        ASSERT_EQ(::truncate(file().c_str(), static_cast<off_t>(c.size)), 0) << c.name;
        // Taken before the store, since afterwards the path leads to a new file.
        struct stat before {};
        ASSERT_EQ(::stat(file().c_str(), &before), 0);

        auto loaded = load_preferences(shell_);
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(loaded->settings_error) << c.name;
        EXPECT_EQ(loaded->preferences, Preferences{}) << c.name;

        ASSERT_TRUE(store_preferences(shell_, loaded->preferences)) << c.name;
        EXPECT_EQ(content(file()), default_file) << c.name;
        struct stat kept {};
        ASSERT_EQ(::stat((folder() / "preferences.refused.json").c_str(), &kept), 0) << c.name;
        // The same inode means that the old file got a second name. It also means that the store
        // did not write into it in place, since the change would then show under both names. The
        // equal block count below shows that the holes of the sparse file were not filled.
        EXPECT_EQ(kept.st_ino, before.st_ino) << c.name << ": the file was copied";
        EXPECT_EQ(kept.st_size, before.st_size) << c.name;
        EXPECT_EQ(kept.st_blocks, before.st_blocks) << c.name;
        EXPECT_FALSE(fs::exists(folder() / "preferences.refused.tmp")) << c.name;
    }
}

// A plain open for reading waits on a FIFO until a writer comes, so a load that did this would
// hang here and not fail. The store puts a regular file in the FIFO's place and keeps nothing of
// it.
TEST_F(PreferencesFileTest, AFifoInPlaceOfTheFileIsNeitherWaitedOnNorKept) {
    fs::create_directories(folder());
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    auto loaded = load_preferences(shell_);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->settings_error);
    EXPECT_EQ(loaded->preferences, Preferences{});

    ASSERT_TRUE(store_preferences(shell_, Preferences{}));
    EXPECT_EQ(content(file()), default_file);
    EXPECT_FALSE(fs::exists(folder() / "preferences.refused.json"));
}

// The store judges the old file itself, without a load before it: a scale of 1.2 is valid, so no
// refused file appears.
TEST_F(PreferencesFileTest, AnAcceptedFileIsWrittenOverWithoutACopy) {
    put(R"({"preferences":{"scale":1.2}})");
    ASSERT_TRUE(store_preferences(shell_, Preferences{}));
    EXPECT_EQ(content(file()), default_file);
    EXPECT_FALSE(fs::exists(folder() / "preferences.refused.json"));
}

TEST_F(PreferencesFileTest, ARefusedFileThatCannotBeKeptIsNotWrittenOver) {
    const std::string bytes = R"({"preferences":{"opacity":7}})";
    put(bytes);
    // A full folder where the copy should go: the copy cannot be made.
    fs::create_directories(folder() / "preferences.refused.json" / "inside");
    // Again no load ran first. The store has to stop when it cannot keep the old file, since going
    // on would destroy the only copy of it.
    auto stored = store_preferences(shell_, Preferences{});
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error(), "Could not save settings");
    EXPECT_EQ(content(file()), bytes);
}

}  // namespace
}  // namespace corvantis::core
