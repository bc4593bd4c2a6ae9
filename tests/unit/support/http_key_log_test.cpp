// SSLKEYLOGFILE: curl reads it once, when it is first set up, so each case runs in a process of
// its own (a death test run in the threadsafe style starts the test program afresh).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "http_test_fixture.hpp"
#include "support/fake_league_process.hpp"

namespace corvantis::testing {
namespace {

class HttpKeyLogTest : public HttpTest {
protected:
    // Makes one HTTPS request with the key log allowed or not; exits with the number of bytes
    // written to the key log (capped at 100) or 200 when the request failed.
    [[noreturn]] void request_and_exit(bool allow_key_log, const std::filesystem::path& key_log) {
        ::setenv("SSLKEYLOGFILE", key_log.c_str(), 1);
        auto server = start_server({"127.0.0.1"});
        server->route("GET", "/", ScriptedResponse{.body = "ok"});
        auto settings = trusting();
        settings.allow_tls_key_log = allow_key_log;
        const auto fetched = get(client(settings), server->url("/"));
        if (fetched.failure() || fetched.body != "ok") {
            std::_Exit(200);
        }
        std::error_code error;
        const auto size = std::filesystem::file_size(key_log, error);
        const int code = error ? 0 : static_cast<int>(std::min<std::uintmax_t>(size, 100));
        // This process's own folder: its destructor never runs.
        std::filesystem::remove_all(key_log.parent_path(), error);
        std::_Exit(code);
    }
};

TEST_F(HttpKeyLogTest, WritesNoKeysForAClientThatForbidsTheKeyLog) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempFolder folder;
    EXPECT_EXIT(request_and_exit(false, folder.path() / "forbidden.keys"),
                ::testing::ExitedWithCode(0), "");
    // The same request with the key log allowed does fill it: the case above can fail.
    EXPECT_EXIT(request_and_exit(true, folder.path() / "allowed.keys"),
                ::testing::ExitedWithCode(100), "");
}

}  // namespace
}  // namespace corvantis::testing
