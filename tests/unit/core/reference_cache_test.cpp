/*
 * Exercises the on-disk cache of champion references through its two commands and, for the
 * local-copy and path rules, through direct function calls. The fixture's store and load send
 * commands to a fake shell, while put and content touch the same files directly, so a test can
 * compare a command's answer with the bytes on disk. A write fills a .tmp file that then replaces
 * the .json file, and a read answers JSON null when the file is absent, oversized or malformed.
 * The later tests settle when a copy already in memory may stand in for a fresh read.
 */
#include "core/reference_cache.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "core/commands.hpp"
#include "support/fake_maker_service.hpp"
#include "support/fake_shell.hpp"

namespace corvantis::core {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Kind = shell::Reply::Kind;

class ReferenceCacheTest : public ::testing::Test {
protected:
    // The answer is taken straight after dispatch with no wait, so this suits commands that reply
    // before dispatch_command returns. A true result from dispatch does not mean success: refused
    // arguments pass that check too, and the caller has to look at the answer's kind and text.
    testing::RecordedReply::Answer call(const std::string& command, json arguments) {
        testing::RecordedReply reply;
        auto invocation = testing::make_invocation(command, std::move(arguments), reply);
        EXPECT_TRUE(dispatch_command(shell_, invocation));
        return *reply.answer();
    }

    // The reference travels as raw JSON rather than as a Cached, so a test can send shapes that
    // the command must turn away.
    testing::RecordedReply::Answer store(std::uint32_t champion, json reference) {
        return call("cache_reference", {{"championId", champion}, {"reference", reference}});
    }

    testing::RecordedReply::Answer load(std::uint32_t champion) {
        return call("cached_reference", {{"championId", champion}});
    }

    // The folder result is dereferenced unchecked, so these path helpers need a shell whose local
    // data folder is available; a test that makes it fail must do its file checks first.
    fs::path folder() const { return *shell_.local_data_folder() / "references-v1"; }
    fs::path file(const std::string& name) const { return folder() / name; }

    // An output stream does not create directories, hence the first step. The unnamed stream is
    // closed at the end of its statement, so the bytes are on file before a command reads them,
    // and binary mode keeps their count exact for the size tests.
    void put(const std::string& name, const std::string& bytes) {
        fs::create_directories(folder());
        std::ofstream(file(name), std::ios::binary | std::ios::trunc) << bytes;
    }

    // A file that cannot be opened yields an empty string instead of an exception, so a missing
    // file shows up as a failed comparison.
    std::string content(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    testing::FakeShell shell_;
};

// A record whose JSON form is exactly `size` bytes.
json record_of_size(std::size_t size, std::uint32_t champion = 222) {
    // The frame is the record with an empty pad, and each x adds one byte to it. For champion 222
    // the frame is 48 bytes, so a size of 2'097'152 needs 2'097'104 of them. The size must not be
    // below the frame's, or the unsigned subtraction wraps around.
    const std::string frame =
        R"({"data":{"championId":)" + std::to_string(champion) + R"(,"pad":""},"etag":null})";
    return json{
        {"data", {{"championId", champion}, {"pad", std::string(size - frame.size(), 'x')}}},
        {"etag", nullptr}};
}

TEST_F(ReferenceCacheTest, RoundTripForOneChampionThroughTheTemporaryFile) {
    const json pack = json::parse(testing::reference_fixture("222.json"));
    const json reference = {{"data", pack}, {"etag", "\"v7-222\""}};

    // A successful store answers the JSON text null; failures answer a sentence in the same field,
    // so comparing the text covers both.
    EXPECT_EQ(store(222, reference).text, "null");
    const std::string written = content("222.json");
    EXPECT_TRUE(written.starts_with(R"({"data":{)")) << written.substr(0, 40);
    EXPECT_TRUE(written.ends_with(R"(},"etag":"\"v7-222\""})"))
        << written.substr(written.size() - 40);
    EXPECT_EQ(json::parse(written), reference);
    // The temporary must be gone after a success, since it is moved into place and not copied.
    EXPECT_FALSE(fs::exists(file("222.tmp")));

    const auto answer = load(222);
    ASSERT_EQ(answer.kind, Kind::value) << answer;
    EXPECT_EQ(json::parse(answer.text), reference);

    // The temporary is where the bytes go first: one that cannot be created keeps the old file.
    fs::create_directory(file("222.tmp"));
    // A directory now occupies the temporary's name, so opening it for writing fails before
    // 222.json is touched, and the load below still finds the first reference.
    const json newer = {{"data", {{"championId", 222}, {"patch", "14.24"}}}, {"etag", nullptr}};
    EXPECT_EQ(store(222, newer).text, "Could not cache reference");
    EXPECT_EQ(json::parse(load(222).text), reference);
    fs::remove(file("222.tmp"));

    // A cache file that cannot be replaced leaves the complete temporary behind.
    fs::remove(file("222.json"));
    // A directory under the final name lets the temporary be written in full and makes just the
    // last step fail, which is why the error sentence differs from the one above.
    fs::create_directories(file("222.json") / "in-the-way");
    EXPECT_EQ(store(222, newer).text, "Could not replace cached reference");
    EXPECT_EQ(json::parse(content("222.tmp")), newer);
}

TEST_F(ReferenceCacheTest, StoredRecordKeepsTheTwoMembersInOrder) {
    // The command parses the reference and writes it out anew, so the file holds data and etag
    // whatever came in. In the array form the first element is read as data and the second as
    // etag.
    const struct {
        const char* name;
        json reference;
        std::string file;
    } cases[] = {
        {"missing etag is stored as null",
         {{"data", {{"championId", 222}}}},
         R"({"data":{"championId":222},"etag":null})"},
        {"extra member is dropped",
         {{"data", {{"championId", 222}}}, {"etag", "W/\"1\""}, {"note", 5}},
         R"({"data":{"championId":222},"etag":"W/\"1\""})"},
        {"no schemaVersion needed, array form read",
         json::array({{{"championId", 222}, {"x", json::array()}}, nullptr}),
         R"({"data":{"championId":222,"x":[]},"etag":null})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store(222, c.reference).text, "null") << c.name;
        // Bytes are compared, not parsed JSON, because the order of the members and the explicit
        // null are part of what is checked.
        EXPECT_EQ(content("222.json"), c.file) << c.name;
    }
}

TEST_F(ReferenceCacheTest, MismatchedReferencesTouchNoFile) {
    // An existing valid file makes an unwanted overwrite visible; without it the test could show
    // no more than that nothing was created.
    put("222.json", R"({"data":{"championId":222},"etag":"\"old\""})");
    // The championId inside data must be an integer equal to the command's argument. The 222.0
    // case matters because nlohmann compares it equal to 222, so a plain equality test would let
    // it through.
    const struct {
        const char* name;
        json data;
    } cases[] = {
        {"another champion", {{"championId", 223}}},
        {"champion as text", {{"championId", "222"}}},
        {"champion as a real number", json::parse(R"({"championId":222.0})")},
        {"negative champion", {{"championId", -222}}},
        {"no champion", {{"schemaVersion", 1}}},
        {"data is an array", json::array({222})},
        {"data is null", nullptr},
    };
    for (const auto& c : cases) {
        const auto answer = store(222, {{"data", c.data}, {"etag", nullptr}});
        // Kind::sentence marks an error the command reports itself, after its arguments were
        // understood; arguments that do not parse give Kind::refusal instead.
        EXPECT_EQ(answer.kind, Kind::sentence) << c.name;
        EXPECT_EQ(answer.text, "Mismatched reference") << c.name;
    }
    EXPECT_EQ(content("222.json"), R"({"data":{"championId":222},"etag":"\"old\""})");
    // One entry in the folder means that neither a 223.json nor a leftover temporary appeared.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
}

TEST_F(ReferenceCacheTest, RecordOfTwoMebibytesIsStoredAndOneByteMoreIsRefused) {
    // The limit of 2 MiB is inclusive and counts the serialized record, not just its data. The
    // load afterwards shows that the reading side accepts the same size.
    EXPECT_EQ(store(222, record_of_size(2'097'152)).text, "null");
    EXPECT_EQ(fs::file_size(file("222.json")), 2'097'152u);
    EXPECT_EQ(load(222).text.size(), 2'097'152u);

    EXPECT_EQ(store(51, record_of_size(2'097'153, 51)).text, "Reference too large");
    EXPECT_FALSE(fs::exists(file("51.json")));
}

TEST_F(ReferenceCacheTest, CachedReferenceReadsOnlyAValidRecord) {
    // An unusable file is answered as null with Kind::value, never as an error. The reader is
    // stricter than nlohmann's defaults, which keep the last of two equal keys and skip a
    // byte-order mark. It does not compare the champion either: the null data case is returned for
    // 222, as that check belongs to storing.
    const struct {
        const char* name;
        std::optional<std::string> file;  // none: no file at all
        const char* answer;               // compact JSON, or "null"
    } cases[] = {
        {"no file", std::nullopt, "null"},
        {"empty file", "", "null"},
        {"white space around", " \n{\"data\":{\"championId\":222},\"etag\":\"t\"}\t\r\n",
         R"({"data":{"championId":222},"etag":"t"})"},
        {"extra member ignored", R"({"data":{"championId":222},"etag":"t","seen":true})",
         R"({"data":{"championId":222},"etag":"t"})"},
        {"null data is a record", R"({"data":null})", R"({"data":null,"etag":null})"},
        {"trailing comma", R"({"data":{"championId":222},"etag":"t"},)", "null"},
        {"trailing text", R"({"data":{"championId":222},"etag":"t"} x)", "null"},
        {"array form without tag", R"([{"championId":222},null])",
         R"({"data":{"championId":222},"etag":null})"},
        {"array form of one element", R"([{"championId":222}])", "null"},
        {"array form of three elements", R"([{"championId":222},null,1])", "null"},
        {"repeated etag", R"({"data":{"championId":222},"etag":"a","etag":"b"})", "null"},
        {"repeated data", R"({"data":1,"data":2})", "null"},
        {"etag of another type", R"({"data":{"championId":222},"etag":7})", "null"},
        {"no data", R"({"etag":"t"})", "null"},
        {"a byte-order mark", "\xEF\xBB\xBF{\"data\":1}", "null"},
    };
    for (const auto& c : cases) {
        // Removing the file first gives the case without a file a clean start; fs::remove reports
        // false, without throwing, when there is nothing to remove.
        fs::remove(file("222.json"));
        if (c.file) {
            put("222.json", *c.file);
        }
        const auto answer = load(222);
        EXPECT_EQ(answer.kind, Kind::value) << c.name;
        EXPECT_EQ(answer.text, c.answer) << c.name;
    }
}

TEST_F(ReferenceCacheTest, FileOverTheReadLimitIsTreatedAsAbsent) {
    const std::string exact = record_of_size(2'097'152).dump();
    // Confirms the size promised by record_of_size, on which the one-byte margin below depends.
    ASSERT_EQ(exact.size(), 2'097'152u);
    put("222.json", exact);
    EXPECT_EQ(load(222).text, exact);
    // Trailing white space is valid, as the table in the previous test shows, so the extra byte
    // can be refused for its size alone: 2'097'153 is one over the limit.
    put("222.json", exact + " ");
    EXPECT_EQ(load(222).text, "null");
}

TEST_F(ReferenceCacheTest, ChampionOutsideTheRangeAndAMissingFolder) {
    put("1.json", R"({"data":{"championId":1},"etag":null})");
    // These are the values just below and just above the accepted range of 1 to 100'000, and the
    // largest 32-bit number. The stored data carries the same champion, so the range check and not
    // the mismatch check must answer.
    for (std::uint32_t champion : {0u, 100'001u, 4'294'967'295u}) {
        EXPECT_EQ(load(champion).text, "Invalid champion") << champion;
        EXPECT_EQ(store(champion, {{"data", {{"championId", champion}}}}).text, "Invalid champion")
            << champion;
    }
    EXPECT_EQ(content("1.json"), R"({"data":{"championId":1},"etag":null})");
    EXPECT_EQ(store(100'000, {{"data", {{"championId", 100'000}}}}).text, "null");
    EXPECT_TRUE(fs::exists(file("100000.json")));

    // 1.json still exists from the start of the test, so the load would succeed if the folder
    // could be found. The file checks stand above because folder() needs a working shell.
    shell_.fail("local_data_folder");
    EXPECT_EQ(load(1).text, "Cache unavailable");
    EXPECT_EQ(store(1, {{"data", {{"championId", 1}}}}).text, "Cache unavailable");
}

TEST_F(ReferenceCacheTest, FolderThatCannotBeMadeAndMalformedArguments) {
    // The parent has to exist before a plain file can take the folder's name; that file then makes
    // creating the directory fail.
    fs::create_directories(folder().parent_path());
    std::ofstream(folder()) << "a file where the folder goes";
    EXPECT_EQ(store(222, {{"data", {{"championId", 222}}}}).text, "Could not create cache");

    // These arguments fail while being parsed into the command's inputs. The folder is still
    // blocked here, yet the answers speak of the arguments, so parsing comes before any work on
    // disk.
    const struct {
        const char* name;
        json arguments;
        const char* mentions;
    } refused[] = {
        {"array form of three",
         {{"championId", 222}, {"reference", json::array({1, nullptr, 2})}},
         "invalid length 3, expected struct Cached with 2 elements"},
        {"tag of the wrong type",
         {{"championId", 222}, {"reference", {{"data", 1}, {"etag", 2}}}},
         "struct Cached"},
        {"no data",
         {{"championId", 222}, {"reference", {{"etag", "t"}}}},
         "struct Cached: missing field `data`"},
        {"no reference", {{"championId", 222}}, "reference"},
        {"champion as text", {{"championId", "222"}, {"reference", {{"data", 1}}}}, "championId"},
    };
    for (const auto& c : refused) {
        const auto answer = call("cache_reference", c.arguments);
        EXPECT_EQ(answer.kind, Kind::refusal) << c.name;
        EXPECT_NE(answer.text.find(c.mentions), std::string::npos) << c.name << ": " << answer;
    }
}

// The revalidation skips reading a copy it already holds while the file stays as it was read:
// every way the file can change must bring the new content (or none) back.
TEST_F(ReferenceCacheTest, LocalCopyIsReusedOnlyWhileItsFileIsUnchanged) {
    using namespace std::chrono_literals;
    // An hour back lies well outside the last second, in which a modified file gets no stamp and
    // the reuse could not be tested.
    const auto old_time = fs::file_time_type::clock::now() - 1h;
    // The two records differ in aa and bb alone, so neither their length nor a restored
    // modification time tells them apart.
    const std::string stored = R"({"data":{"championId":222,"patch":"aa"},"etag":"\"t\""})";
    const std::string same_size = R"({"data":{"championId":222,"patch":"bb"},"etag":"\"t\""})";
    // Stands for a copy read earlier: answered only while the stamp still matches the file.
    auto held = [](const LocalCopy& read) {
        // The content {"held":true} is in no file here, so finding it in an answer proves that the
        // file was not read again.
        return LocalCopy{std::make_shared<const Cached>(Cached{json{{"held", true}}, std::nullopt}),
                         read.stamp};
    };
    // The time is set after the write, because writing would move it forward again.
    auto aged = [&](const std::string& bytes) {
        put("222.json", bytes);
        fs::last_write_time(file("222.json"), old_time);
        // The change time has a coarse clock: let it tick before the next change.
        std::this_thread::sleep_for(20ms);
    };

    aged(stored);
    auto first = read_local_copy(file("222.json"), std::nullopt);
    ASSERT_TRUE(first && first->stamp);
    EXPECT_EQ(first->cached->data["patch"], "aa");
    auto again = read_local_copy(file("222.json"), held(*first));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->cached->data, json({{"held", true}})) << "an unchanged file is not read again";

    // The cc record is also as long as the stored one. In the first two cases size and
    // modification time therefore match the old stamp, and the change has to be noticed by other
    // means.
    const struct {
        const char* name;
        std::function<void()> change;
        std::optional<std::string> patch;  // none: no copy
    } cases[] = {
        {"replaced through the temporary file, time put back",
         [&] {
             ASSERT_TRUE(cache_reference(
                 shell_, 222, Cached{json{{"championId", 222}, {"patch", "cc"}}, "\"t\""}));
             fs::last_write_time(file("222.json"), old_time);
         },
         "cc"},
        {"rewritten in place at the same size, time put back", [&] { aged(same_size); }, "bb"},
        {"made invalid in place", [&] { aged(R"({"data":{"championId":222},"etag":7})"); },
         std::nullopt},
        {"removed", [&] { fs::remove(file("222.json")); }, std::nullopt},
    };
    for (const auto& c : cases) {
        aged(stored);
        auto read = read_local_copy(file("222.json"), std::nullopt);
        ASSERT_TRUE(read && read->stamp) << c.name;
        c.change();
        auto after = read_local_copy(file("222.json"), held(*read));
        // An invalid or removed file must give no copy at all; falling back on the held one would
        // bring back content that is no longer stored.
        ASSERT_EQ(after.has_value(), c.patch.has_value()) << c.name;
        if (c.patch) {
            EXPECT_EQ(after->cached->data["patch"], *c.patch) << c.name;
        }
    }
}

TEST_F(ReferenceCacheTest, FileModifiedWithinTheLastSecondGivesNoStamp) {
    put("222.json", R"({"data":{"championId":222},"etag":null})");
    auto read = read_local_copy(file("222.json"), std::nullopt);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->stamp) << "a writer may still be rewriting it within one clock tick";
    // The held copy has no stamp and the file is too new to get one. Two missing stamps must not
    // count as a match, so the file's own data is expected, not the text held.
    auto again = read_local_copy(
        file("222.json"),
        LocalCopy{std::make_shared<const Cached>(Cached{json("held"), std::nullopt}), {}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->cached->data, json({{"championId", 222}}));
}

// Only the last extension is replaced, as a.b.json to a.b.tmp shows, and a name without one gets
// .tmp appended. The folder stays the same, which keeps the temporary beside the file it is to
// replace.
TEST(ReferenceCachePaths, TemporaryExtension) {
    EXPECT_EQ(with_tmp_extension("/c/references-v1/222.json"), "/c/references-v1/222.tmp");
    EXPECT_EQ(with_tmp_extension("/c/plain"), "/c/plain.tmp");
    EXPECT_EQ(with_tmp_extension("/c/a.b.json"), "/c/a.b.tmp");
}

}  // namespace
}  // namespace corvantis::core
