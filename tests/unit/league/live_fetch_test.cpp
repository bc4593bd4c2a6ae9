/*
 * Runs fetch_live_data over real TLS connections to a local server and checks whether it yields a
 * reading or which kind of failure it reports. A test starts a server, sets the answers for the
 * three documents, fetches, and turns the result into a word to compare. The outcomes fall in two
 * groups: "waiting" for a 404, a refused connection or a handshake that does not finish, and
 * "unavailable" for a peer that is reached but gives an unusable answer, none in time, or an
 * untrusted certificate. The server's certificate and the client's root come from the same fixture
 * authority, except where a foreign root is the point.
 */
#include "league/live_fetch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "league/client_link.hpp"
#include "support/fake_league_client.hpp"
#include "support/fake_live_game.hpp"
#include "support/http_client.hpp"
#include "support/https_test_server.hpp"
#include "support/runtime.hpp"
#include "support/test_certificates.hpp"

namespace corvantis::league {
namespace {

using testing::HttpsTestServer;
using testing::ScriptedResponse;

class LiveFetchTest : public ::testing::Test {
protected:
    // With complete_handshake false the server accepts connections but leaves TLS unfinished,
    // which exercises the connect limit and not the request limit.
    std::unique_ptr<HttpsTestServer> serve(bool complete_handshake = true) {
        return std::make_unique<HttpsTestServer>(testing::HttpsTestServerOptions{
            .certificate = authority_.issue_server_certificate({"rclient"}),
            .complete_handshake = complete_handshake});
    }
    // Builds a new client on each call, so it does not suit tests about connections kept between
    // readings; those hold one client themselves.
    LiveResult<live::Reading> fetch(const std::string& base_url) {
        auto http = build_client_http(authority_.root_pem()).value();
        return testing::run_task(runtime_, fetch_live_data(http, base_url));
    }
    // For cases about how answers are sorted: limits that a busy machine does not run past, so
    // that no document's late handshake ("waiting") decides the reading first.
    LiveResult<live::Reading> fetch_with_time_to_spare(const std::string& base_url) {
        auto http = testing::client_http_with_time_to_spare(authority_.root_pem());
        return testing::run_task(runtime_, fetch_live_data(http, base_url));
    }
    // Maps the result to text so that a mismatch prints readably. A success becomes "a reading",
    // which equals no failure kind and so fails any comparison that expects one.
    static std::string failure(const LiveResult<live::Reading>& result) {
        return result ? "a reading" : std::string(to_string(result.error()));
    }

    // Signs the certificates made by serve() and supplies the root given to the clients; both uses
    // must share this object or the handshake would be rejected.
    testing::TestAuthority authority_{"Live Test Root"};
    support::Runtime runtime_{2};
};

TEST_F(LiveFetchTest, ARunningMatchReadsAllThreeWithoutAnyHeaderOfOurOwn) {
    auto server = serve();
    testing::FakeLiveGame game(*server);
    game.play(testing::LiveMatch{});
    auto reading = fetch(game.base_url());
    ASSERT_TRUE(reading) << failure(reading);
    EXPECT_EQ(reading->players.size(), 2u);
    EXPECT_EQ(reading->game.gameMode, "CLASSIC");
    auto requests = server->requests();
    // Must stop the test on a wrong count: with no recorded requests, the header loop below would
    // pass without checking anything.
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("Authorization"), std::nullopt) << request;
        EXPECT_EQ(request.header("User-Agent"), std::nullopt) << request;
    }
}

// Spoils the player list alone and leaves the other two documents good, so the kind reported comes
// from that one answer. The limit is 262,144 bytes and both size rows use 262,145: one announces
// it in the declared length with a two-byte body, the other sends that many bytes without
// declaring a length.
TEST_F(LiveFetchTest, FailureKinds) {
    const struct {
        const char* name;
        ScriptedResponse playerlist;
        const char* kind;
    } cases[] = {
        {"404 while the game loads", {.status = 404}, "waiting"},
        {"500", {.status = 500}, "unavailable"},
        {"a foreign root document", {.body = R"({"players":[]})"}, "unavailable"},
        {"declared above the limit", {.body = "[]", .declared_length = 262'145}, "unavailable"},
        {"a body above the limit",
         {.body = std::string(262'145, ' '), .declare_length = false},
         "unavailable"},
        {"cut short", {.body = "[]", .close_without_answer = true}, "unavailable"},
    };
    for (const auto& c : cases) {
        auto server = serve();
        testing::FakeLiveGame game(*server);
        game.play(testing::LiveMatch{});
        // Has to follow play(), so that the row's answer replaces the good player list on this
        // path.
        server->route("GET", "/liveclientdata/playerlist", c.playerlist);
        EXPECT_EQ(failure(fetch_with_time_to_spare(game.base_url())), c.kind) << c.name;
    }
}

// Two requests fail with different kinds, so the result shows which one counted. The 404 comes at
// once and the 500 is held for a second; "waiting" means the earlier failure settled the reading.
TEST_F(LiveFetchTest, TheFirstFailureDecides) {
    auto server = serve();
    testing::FakeLiveGame game(*server);
    game.play(testing::LiveMatch{});
    server->route("GET", "/liveclientdata/activeplayer", ScriptedResponse{.status = 404});
    server->route("GET", "/liveclientdata/gamestats",
                  ScriptedResponse{.status = 500, .delay_before_head = std::chrono::seconds(1)});
    EXPECT_EQ(failure(fetch(game.base_url())), "waiting");
}

TEST_F(LiveFetchTest, ConnectionFailures) {
    std::string refused_url;
    {
        // Takes the address from a live server and then destroys it at the end of the block,
        // leaving a well-formed URL with no listener behind it.
        auto gone = serve();
        refused_url = gone->url("/liveclientdata/");
    }
    EXPECT_EQ(failure(fetch(refused_url)), "waiting") << "nothing listens";

    auto stalled = serve(false);
    EXPECT_EQ(failure(fetch(stalled->url("/liveclientdata/"))), "waiting")
        << "the handshake never completes within the connect limit";

    auto silent = serve();
    // All three documents stall, so no quick answer can settle the reading first. Four seconds is
    // meant to outlast the request limit of the ordinary client.
    for (const char* document : {"activeplayer", "playerlist", "gamestats"}) {
        silent->route("GET", std::string("/liveclientdata/") + document,
                      ScriptedResponse{.delay_before_head = std::chrono::seconds(4)});
    }
    EXPECT_EQ(failure(fetch(silent->url("/liveclientdata/"))), "unavailable")
        << "TLS completes and no answer comes within the request limit";

    // The certificate carries the same name, "rclient", as the fixture's own, so the issuing root
    // is the one difference. The server is built directly because serve() would sign with
    // authority_.
    testing::TestAuthority stranger("Somebody Else");
    HttpsTestServer foreign(testing::HttpsTestServerOptions{
        .certificate = stranger.issue_server_certificate({"rclient"})});
    EXPECT_EQ(failure(fetch(foreign.url("/liveclientdata/"))), "unavailable")
        << "a certificate from another root";
}

// The game answers one reading, then stops answering on the connections it keeps open: a
// running game that no longer answers, not one still loading. The first answers are held back
// a moment, so that the three requests are open together and each keeps a connection of its
// own for the second reading, however slowly the machine starts them.
TEST_F(LiveFetchTest, AStallOnAKeptAliveConnectionIsUnavailable) {
    auto server = serve();
    const testing::LiveMatch match{};
    const std::pair<const char*, nlohmann::json> documents[] = {
        {"activeplayer", testing::active_player_document(match)},
        {"playerlist", testing::player_list_document(match)},
        {"gamestats", testing::game_stats_document(match)},
    };
    for (const auto& [name, document] : documents) {
        server->route("GET", std::string("/liveclientdata/") + name,
                      ScriptedResponse{.headers = {{"Content-Type", "application/json"}},
                                       .body = document.dump(),
                                       .delay_before_head = std::chrono::milliseconds(500)});
    }
    // Limits a busy machine's handshakes do not run past (the first reading must succeed), that
    // the stall below still does.
    auto http = testing::client_http_with_limits(authority_.root_pem(), std::chrono::seconds(3));
    const auto base_url = server->url("/liveclientdata/");
    const auto first = testing::run_task(runtime_, fetch_live_data(http, base_url));
    ASSERT_TRUE(first) << failure(first);
    // One connection for each request. With fewer, the second reading would need a new connection,
    // and a slow handshake there could give "waiting" instead.
    ASSERT_EQ(server->connections_accepted(), 3u)
        << "the first reading's requests were not open together";

    for (const auto& [name, document] : documents) {
        server->route("GET", std::string("/liveclientdata/") + name,
                      ScriptedResponse{.delay_before_head = std::chrono::seconds(8)});
    }
    const auto stalled = testing::run_task(runtime_, fetch_live_data(http, base_url));
    EXPECT_EQ(failure(stalled), "unavailable");
    EXPECT_EQ(server->connections_accepted(), 3u)
        << "the second reading went over new connections, not the kept ones";
    // Three requests from each reading: the second set did reach the server, so the stall came
    // after sending and not while connecting.
    EXPECT_EQ(server->requests().size(), 6u);
}

}  // namespace
}  // namespace corvantis::league
