#include <gtest/gtest.h>

#include <string>

#include "http_test_fixture.hpp"

namespace corvantis::testing {
namespace {

using support::HttpErrorKind;

std::string with_crlf(const std::string& pem) {
    std::string out;
    for (char c : pem) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

TEST_F(HttpTest, PeerCertificateMustChainToATrustedRoot) {
    TestAuthority stranger("Unrelated Root");
    auto ours = start_server({"127.0.0.1"});
    auto theirs = start_server({"127.0.0.1"}, true, &stranger);
    ours->route("GET", "/", ScriptedResponse{.body = "ok"});
    theirs->route("GET", "/", ScriptedResponse{.body = "ok"});

    auto crlf = trusting();
    crlf.extra_root_pem = with_crlf(authority.root_pem());
    auto no_extra = trusting();
    no_extra.extra_root_pem.reset();
    auto both = trusting();
    both.extra_root_pem = authority.root_pem() + stranger.root_pem();

    struct Case {
        const char* name;
        support::HttpSettings settings;
        const HttpsTestServer* server;
        std::optional<HttpErrorKind> expected;
    } cases[] = {
        {"chains to the extra root", trusting(), ours.get(), std::nullopt},
        {"extra root written with CR LF", crlf, ours.get(), std::nullopt},
        {"chains to an unrelated root", trusting(), theirs.get(), HttpErrorKind::tls},
        {"no extra root at all", no_extra, ours.get(), HttpErrorKind::tls},
        {"second of two extra roots", both, theirs.get(), std::nullopt},
    };
    for (const auto& c : cases) {
        auto fetched = get(client(c.settings), c.server->url("/"));
        EXPECT_EQ(fetched.failure(), c.expected) << c.name << ": " << fetched;
        if (!c.expected) {
            EXPECT_EQ(fetched.body, "ok") << c.name;
        }
    }
}

TEST_F(HttpTest, LoopbackPeerNamedOtherwiseIsReachedByEitherOption) {
    TestAuthority stranger("Unrelated Root");
    auto game = start_server({"rclient"});
    auto impostor = start_server({"rclient"}, true, &stranger);
    for (auto* server : {game.get(), impostor.get()}) {
        server->route("GET", "/liveclientdata/gamestats", ScriptedResponse{.body = "{}"});
    }
    auto skipping = trusting();
    skipping.skip_name_check_for_extra_root = true;

    struct Case {
        const char* name;
        support::HttpSettings settings;
        const HttpsTestServer* server;
        bool by_name;  // https://rclient:port pinned to 127.0.0.1, else https://127.0.0.1:port
        std::optional<HttpErrorKind> expected;
    } cases[] = {
        {"address URL, name checked", trusting(), game.get(), false, HttpErrorKind::tls},
        {"address URL, name check skipped", skipping, game.get(), false, std::nullopt},
        {"name pinned to loopback", trusting(), game.get(), true, std::nullopt},
        {"name pinned, skipping too", skipping, game.get(), true, std::nullopt},
        {"skipping does not trust an unrelated root", skipping, impostor.get(), false,
         HttpErrorKind::tls},
        {"pinning does not trust an unrelated root", trusting(), impostor.get(), true,
         HttpErrorKind::tls},
    };
    for (const auto& c : cases) {
        auto http = client(c.settings);
        std::string port = std::to_string(c.server->port());
        auto request =
            http.new_request("GET", (c.by_name ? "https://rclient:" : "https://127.0.0.1:") + port +
                                        "/liveclientdata/gamestats");
        if (c.by_name) {
            request.resolve("rclient", c.server->port(), "127.0.0.1");
        }
        auto fetched = run(http, std::move(request));
        EXPECT_EQ(fetched.failure(), c.expected) << c.name << ": " << fetched;
    }
}

TEST_F(HttpTest, PinnedNameMustStillMatchTheCertificate) {
    auto server = start_server({"rclient"});
    server->route("GET", "/", ScriptedResponse{.body = "ok"});
    auto http = client(trusting());
    auto request = http.new_request("GET", "https://other:" + std::to_string(server->port()) + "/");
    request.resolve("other", server->port(), "127.0.0.1");
    auto fetched = run(http, std::move(request));
    EXPECT_EQ(fetched.failure(), HttpErrorKind::tls) << fetched;
}

TEST(HttpClientSettings, DamagedExtraRootIsRefused) {
    TestAuthority authority("Root");
    std::string pem = authority.root_pem();
    std::string damaged = pem;
    damaged[damaged.size() / 2] = '*';
    struct Case {
        const char* name;
        std::string pem;
    } cases[] = {
        {"no certificate", "not a certificate"},
        {"damaged base64", damaged},
        {"cut short", pem.substr(0, pem.size() / 2)},
    };
    for (const auto& c : cases) {
        support::HttpSettings settings;
        settings.extra_root_pem = c.pem;
        EXPECT_FALSE(support::make_http_client(settings).has_value()) << c.name;
    }
    support::HttpSettings good;
    good.extra_root_pem = pem;
    EXPECT_TRUE(support::make_http_client(good).has_value());
}

}  // namespace
}  // namespace corvantis::testing
