/*
 * Checks how the League client's lockfile is turned into a password and a port, from the bare text
 * up to the file on disk. parse_lockfile is tested on strings, check_password_chars on the
 * password alphabet, and read_lockfile on real paths in a temporary folder, where the size, the
 * encoding and the kind of file matter too. Both lockfile functions report a refusal as an empty
 * optional.
 */
#include "league/lockfile.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>

#include "support/fake_league_process.hpp"

namespace corvantis::league {
namespace {

struct ParseCase {
    const char* name;
    std::string text;
    std::optional<LockfileInfo> expected;
};

// Takes the port first, as the record does, while LockfileInfo is built with the password first.
std::optional<LockfileInfo> info(std::uint16_t port, std::string password) {
    return LockfileInfo{std::move(password), port};
}

TEST(ParseLockfile, FollowsTheRecordRules) {
    // The fields are name, pid, port, password and protocol; the pid has to be valid although the
    // expected result does not hold it. White space, including U+3000, U+00A0 and U+2028, is
    // dropped around the whole record but not after a separator inside it. The bytes C0 A0 are an
    // overlong form of a plain space and are refused instead of trimmed.
    const ParseCase cases[] = {
        {"plain record", "LeagueClient:1234:54321:pa_ss-w.o/r+d=:https",
         info(54321, "pa_ss-w.o/r+d=")},
        {"trailing CR LF", "LeagueClient:1234:54321:secret:https\r\n", info(54321, "secret")},
        {"leading spaces", "   LeagueClient:1:2:p:https", info(2, "p")},
        {"leading ideographic space", "\u3000LeagueClient:1:2:p:https", info(2, "p")},
        {"trailing no-break and line separator", "LeagueClient:1:2:p:https\u00a0\u2028",
         info(2, "p")},
        {"port with plus sign", "LeagueClient:1:+8080:p:https", info(8080, "p")},
        {"port with leading zeros", "LeagueClient:1:0008080:p:https", info(8080, "p")},
        {"pid with plus sign", "LeagueClient:+7:2:p:https", info(2, "p")},
        {"largest pid and port", "LeagueClient:4294967295:65535:p:https", info(65535, "p")},
        {"password of 256 characters", "LeagueClient:1:2:" + std::string(256, 'a') + ":https",
         info(2, std::string(256, 'a'))},
        {"space after a separator", "LeagueClient: 1:2:p:https", std::nullopt},
        {"space inside the password", "LeagueClient:1:2:p q:https", std::nullopt},
        {"six fields", "LeagueClient:1:2:p:https:x", std::nullopt},
        {"four fields", "LeagueClient:1:2:https", std::nullopt},
        {"name in lower case", "leagueclient:1:2:p:https", std::nullopt},
        {"protocol in upper case", "LeagueClient:1:2:p:HTTPS", std::nullopt},
        {"pid 0", "LeagueClient:0:2:p:https", std::nullopt},
        {"negative pid", "LeagueClient:-1:2:p:https", std::nullopt},
        {"pid over 32 bits", "LeagueClient:4294967296:2:p:https", std::nullopt},
        {"port 0", "LeagueClient:1:0:p:https", std::nullopt},
        {"port 65536", "LeagueClient:1:65536:p:https", std::nullopt},
        {"two plus signs", "LeagueClient:1:++80:p:https", std::nullopt},
        {"plus sign alone", "LeagueClient:1:+:p:https", std::nullopt},
        {"empty port", "LeagueClient:1::p:https", std::nullopt},
        {"hex port", "LeagueClient:1:0x50:p:https", std::nullopt},
        {"empty password", "LeagueClient:1:2::https", std::nullopt},
        {"password of 257 characters", "LeagueClient:1:2:" + std::string(257, 'a') + ":https",
         std::nullopt},
        {"password with a non-ASCII letter", "LeagueClient:1:2:p\u00e4:https", std::nullopt},
        {"invalid UTF-8", "LeagueClient:1:2:p:https\xff", std::nullopt},
        {"overlong UTF-8 space", "\xc0\xa0LeagueClient:1:2:p:https", std::nullopt},
        {"empty text", "", std::nullopt},
        {"white space only", " \r\n", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_lockfile(c.text), c.expected) << c.name;
    }
}

TEST(CheckPasswordChars, AcceptsOnlyTheAlphabet) {
    // An empty text passes here, though parse_lockfile refuses an empty password: the length is a
    // separate rule.
    EXPECT_TRUE(check_password_chars(""));
    EXPECT_TRUE(check_password_chars("AZaz09+-./=_"));
    for (const char c : std::string(":@ !*\t\"\\~")) {
        EXPECT_FALSE(check_password_chars(std::string("a") + c)) << "character " << int(c);
    }
}

TEST(ReadLockfile, BoundsTheFileAndChecksItsEncoding) {
    testing::TempFolder folder;
    const std::string record = "LeagueClient:1234:8080:secret:https";
    struct Case {
        const char* name;
        // The record is 35 characters, so 989 spaces fill it to 1,024 bytes and 990 to 1,025. The
        // parser drops trailing spaces, so the refusal of the longer file comes from its size.
        std::string content;
        bool accepted;
    } cases[] = {
        {"record", record + "\r\n", true},
        {"padded to 1,024 bytes", record + std::string(1024 - record.size(), ' '), true},
        {"padded to 1,025 bytes", record + std::string(1025 - record.size(), ' '), false},
        {"invalid UTF-8 byte", record + "\x80", false},
    };
    for (const auto& c : cases) {
        const auto path = folder.path() / "lockfile";
        // The temporary stream closes at the end of this statement, so the content is written out
        // before read_lockfile opens the path. Truncating lets the cases share one file name.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        const auto read = read_lockfile(path);
        EXPECT_EQ(read.has_value(), c.accepted) << c.name;
        if (read) {
            EXPECT_EQ(*read, (LockfileInfo{"secret", 8080})) << c.name;
        }
    }
    EXPECT_EQ(read_lockfile(folder.path() / "missing"), std::nullopt) << "missing file";
    EXPECT_EQ(read_lockfile(folder.path()), std::nullopt) << "a folder";
}

// A FIFO put in the lockfile's place: refused at once, whether or not a writer holds it open with
// a well-formed record in it, so the poll never waits on it.
TEST(ReadLockfile, RefusesAFifoWithoutWaitingOnIt) {
    testing::TempFolder folder;
    const auto fifo = folder.path() / "lockfile";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto read_in_time = [&](const char* name) {
        // A blocking open of a FIFO for reading waits for a writer, so the call runs on its own
        // thread with a 10 s limit. The future from std::async also waits in its destructor, so a
        // stuck reader must be released before the lambda ends.
        auto read = std::async(std::launch::async, [&] { return read_lockfile(fifo); });
        if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Lets a blocked open or read go, so the test can end.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                ::close(writer);
            }
            ADD_FAILURE() << name << ": read_lockfile waited on the FIFO";
        }
        EXPECT_EQ(read.get(), std::nullopt) << name;
    };
    read_in_time("no writer");

    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // The reader has to be open first: a non-blocking open for writing fails when nobody has the
    // FIFO open for reading.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const std::string record = "LeagueClient:1234:8080:secret:https";
    ASSERT_EQ(::write(writer, record.data(), record.size()), static_cast<ssize_t>(record.size()));
    // The 35 bytes waiting in the FIFO would parse as a valid record, so an empty result shows
    // that the kind of file is refused and not its content.
    read_in_time("a writer with a record");
    ::close(writer);
    ::close(reader);
}

}  // namespace
}  // namespace corvantis::league
