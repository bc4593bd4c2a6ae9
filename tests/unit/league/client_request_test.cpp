#include "league/client_request.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/fake_league_client.hpp"
#include "support/runtime.hpp"

namespace corvantis::league {
namespace {

using testing::FakeLeagueClient;
using testing::ScriptedResponse;
using testing::text_answer;

class ClientRequestTest : public ::testing::Test {
protected:
    Result<nlohmann::json> request(ClientLink& link, std::string method, std::string path,
                                   std::optional<nlohmann::json> body = std::nullopt) {
        return testing::run_task(runtime_,
                                 client_request(link, std::move(method), path, std::move(body)));
    }

    support::Runtime runtime_{2};
};

TEST_F(ClientRequestTest, WithoutAClientIsUnavailableAndDiscoversAgainNextTime) {
    FakeLeagueClient fake;
    fake.stop_process();
    auto link = fake.link(runtime_.blocking_pool());

    EXPECT_EQ(request(link, "GET", "/x"), fail("League client unavailable"));
    EXPECT_EQ(link.lockfile_path, std::nullopt);
    EXPECT_EQ(request(link, "GET", "/x"), fail("League client unavailable"));
    EXPECT_EQ(fake.processes()->snapshots(), 2);
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(ClientRequestTest, KeepsThePathWhenTheLockfileGoesAway) {
    FakeLeagueClient fake;
    fake.answer("GET", "/lol-summoner/v1/current-summoner", testing::json_answer({{"a", 1}}));
    auto link = fake.link(runtime_.blocking_pool());

    EXPECT_EQ(request(link, "GET", "/lol-summoner/v1/current-summoner"),
              nlohmann::json({{"a", 1}}));
    fake.remove_lockfile();
    EXPECT_EQ(request(link, "GET", "/lol-summoner/v1/current-summoner"),
              fail("League client unavailable"));
    EXPECT_EQ(link.lockfile_path, fake.lockfile_path());
    EXPECT_EQ(fake.processes()->snapshots(), 1);  // a link with a path never rediscovers
}

ScriptedResponse with_status(int status, std::string body = "") {
    auto response = text_answer(std::move(body), status);
    if (status == 302) {
        response.headers.push_back({"Location", "/elsewhere"});
    }
    return response;
}

ScriptedResponse trickling(std::string body) {
    auto response = text_answer(std::move(body));
    response.trickle_interval = std::chrono::milliseconds(200);
    return response;
}

ScriptedResponse silent() {
    ScriptedResponse response = text_answer("{}");
    response.delay_before_head = std::chrono::seconds(4);
    return response;
}

// Valid JSON of exactly `size` bytes: a string padded by white space.
std::string json_of_size(std::size_t size) {
    std::string text = "\"x\"";
    text.resize(size, ' ');
    return text;
}

TEST_F(ClientRequestTest, AnswersTheBodyOrOneOfItsSentences) {
    FakeLeagueClient fake;
    auto link = fake.link(runtime_.blocking_pool());
    const struct {
        const char* name;
        ScriptedResponse response;
        Result<nlohmann::json> expected;
    } cases[] = {
        {"200 with JSON", text_answer(R"({"id":5,"pages":[1,2]})"),
         nlohmann::json({{"id", 5}, {"pages", {1, 2}}})},
        {"204 empty", with_status(204), nlohmann::json(nullptr)},
        {"299 accepted", with_status(299, "[true]"), nlohmann::json::array({true})},
        // A 1xx is an interim answer in HTTP: the client keeps waiting for the final one,
        // which never comes.
        {"199 is no final answer", with_status(199, "{}"), fail("League client did not respond")},
        {"300 rejected", with_status(300, "{}"), fail("League client rejected the request (300)")},
        {"302 not followed", with_status(302), fail("League client rejected the request (302)")},
        {"404 rejected", with_status(404, "{}"), fail("League client rejected the request (404)")},
        {"500 rejected", with_status(500, "{}"), fail("League client rejected the request (500)")},
        {"262,144 bytes", text_answer(json_of_size(262'144)), nlohmann::json("x")},
        {"262,145 bytes", text_answer(json_of_size(262'145)), fail("Client response too large")},
        {"white space only", text_answer(" \r\n\t"), fail("Invalid client response")},
        {"malformed", text_answer("{\"a\":"), fail("Invalid client response")},
        {"two documents", text_answer("{} {}"), fail("Invalid client response")},
        {"invalid UTF-8 in a string", text_answer("[\"\xff\"]"), fail("Invalid client response")},
        {"nesting deeper than the reader takes",
         text_answer(std::string(100'000, '[') + std::string(100'000, ']')),
         fail("Invalid client response")},
        {"body trickling past 2 s", trickling(R"({"slow":"body"})"),
         fail("Incomplete client response")},
        {"silent server", silent(), fail("League client did not respond")},
    };
    for (const auto& c : cases) {
        fake.answer("GET", "/case", c.response);
        EXPECT_EQ(request(link, "GET", "/case"), c.expected) << c.name;
    }
}

// A busy machine: the first answer comes after the 2 s limit, the next one at once. A GET is
// sent again; a write, which the client may have carried out, is not.
TEST_F(ClientRequestTest, SendsAGetOnceMoreWhenItsAnswerCameTooLate) {
    const struct {
        const char* method;
        Result<nlohmann::json> expected;
        std::size_t sent;
    } cases[] = {
        {"GET", nlohmann::json({{"ok", true}}), 2},
        {"POST", fail("League client did not respond"), 1},
        {"PATCH", fail("League client did not respond"), 1},
    };
    for (const auto& c : cases) {
        FakeLeagueClient fake;
        fake.script(c.method, "/late", {silent(), text_answer(R"({"ok":true})")});
        auto link = fake.link(runtime_.blocking_pool());
        EXPECT_EQ(request(link, c.method, "/late"), c.expected) << c.method;
        EXPECT_EQ(fake.requests().size(), c.sent) << c.method;
    }
}

TEST_F(ClientRequestTest, SendsTheBasicAuthorizationAndACompactJsonBody) {
    FakeLeagueClient fake;  // password pW4-_s.r/D+=
    fake.answer("PUT", "/lol-perks/v1/pages/7", with_status(204));
    auto link = fake.link(runtime_.blocking_pool());

    const auto body = nlohmann::json::parse(R"({ "name" : "Corvantis", "ids" : [ 1, 2 ] })");
    EXPECT_EQ(request(link, "PUT", "/lol-perks/v1/pages/7", body), nlohmann::json(nullptr));

    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization"), "Basic cmlvdDpwVzQtX3Muci9EKz0=");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].body, R"({"ids":[1,2],"name":"Corvantis"})");
    EXPECT_EQ(requests[0].target, "/lol-perks/v1/pages/7");
}

TEST_F(ClientRequestTest, RefusesAPeerThatDoesNotChainToTheTrustedRoot) {
    FakeLeagueClient fake;
    fake.answer("GET", "/x", text_answer("{}"));
    testing::TestAuthority stranger("Someone Else");
    auto http = build_client_http(stranger.root_pem());
    ASSERT_TRUE(http);
    auto link = make_client_link(std::move(*http), runtime_.blocking_pool(), fake.processes(),
                                 support::monotonic_now);

    EXPECT_EQ(request(link, "GET", "/x"), fail("League client did not respond"));
}

TEST_F(ClientRequestTest, GivesUpOnAHandshakeThatNeverCompletes) {
    testing::FakeLeagueOptions options;
    options.complete_handshake = false;
    FakeLeagueClient fake(options);
    auto link = fake.link(runtime_.blocking_pool());

    EXPECT_EQ(request(link, "GET", "/x"), fail("League client did not respond"));
}

}  // namespace
}  // namespace corvantis::league
