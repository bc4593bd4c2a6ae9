/*
 * Tests which server certificates are accepted, at three levels. The HttpTest cases send whole
 * requests through a client and expect either a body or an error of kind tls. TlsTrustStore
 * verifies a leaf directly against the X509 store that TlsTrust builds, with no network or names
 * involved. TlsTrustRule performs an OpenSSL handshake on a context prepared by
 * configure_ssl_context, which allows a system root to be swapped for a temporary bundle.
 * Unrelated authorities serve as the counterexample throughout: relaxing the name check must not
 * widen the set of trusted roots.
 */
#include "support/http_tls.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "http_test_fixture.hpp"
#include "support/fake_league_process.hpp"

namespace corvantis::testing {
namespace {

using support::HttpErrorKind;

// Puts a carriage return before each newline, so "a\nb\n" becomes "a\r\nb\r\n", the form a PEM
// file has when saved with Windows line ends.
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
    // Its root is absent from trusting(), so its certificates are well formed and carry the right
    // name but lead to an unknown issuer.
    TestAuthority stranger("Unrelated Root");
    auto ours = start_server({"127.0.0.1"});
    auto theirs = start_server({"127.0.0.1"}, true, &stranger);
    ours->route("GET", "/", ScriptedResponse{.body = "ok"});
    theirs->route("GET", "/", ScriptedResponse{.body = "ok"});

    auto crlf = trusting();
    crlf.extra_root_pem = with_crlf(authority.root_pem());
    auto no_extra = trusting();
    // Leaves the client with the system's roots alone, which do not include the root made for this
    // test.
    no_extra.extra_root_pem.reset();
    auto both = trusting();
    // The test root comes first and the stranger's second; reaching the stranger's server shows
    // that reading goes on past the first certificate.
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
        // Builds a client for each case, because the trusted roots are part of the settings it is
        // made from.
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
    // One of the two ways to reach such a server; the other, used by the cases with by_name set,
    // keeps the check and puts the expected name in the URL.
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
            // Supplies the address for the name in the URL, so no DNS lookup is needed and the
            // certificate is still compared with "rclient".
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
    // Pinning decides only where to connect. The URL says "other" and the certificate says
    // "rclient", so the handshake must fail although the issuer is trusted.
    request.resolve("other", server->port(), "127.0.0.1");
    auto fetched = run(http, std::move(request));
    EXPECT_EQ(fetched.failure(), HttpErrorKind::tls) << fetched;
}

// The roots are loaded once per client and shared by its connections; what one connection
// was allowed (or refused) must not carry over to the next.
TEST_F(HttpTest, EveryNewConnectionOfOneClientIsCheckedOnItsOwn) {
    TestAuthority stranger("Unrelated Root");
    auto ours = start_server({"127.0.0.1"});
    auto named = start_server({"rclient"});
    auto theirs = start_server({"127.0.0.1"}, true, &stranger);
    // Closing after each answer makes every request a new connection and handshake.
    for (auto* server : {ours.get(), named.get(), theirs.get()}) {
        server->route("GET", "/", ScriptedResponse{.body = "ok", .close_after_answer = true});
    }
    auto skipping = trusting();
    skipping.skip_name_check_for_extra_root = true;

    struct Step {
        const HttpsTestServer* server;
        std::optional<HttpErrorKind> expected;
    };
    struct Case {
        const char* name;
        support::HttpSettings settings;
        // The order is the point: a refusal follows an acceptance and an acceptance follows a
        // refusal, so a result remembered from the previous connection would give the wrong answer
        // in one of the steps.
        std::vector<Step> steps;
    } cases[] = {
        {"name checked",
         trusting(),
         {{ours.get(), std::nullopt},
          {theirs.get(), HttpErrorKind::tls},
          {ours.get(), std::nullopt},
          {named.get(), HttpErrorKind::tls},
          {ours.get(), std::nullopt}}},
        {"name check skipped for the extra root",
         skipping,
         {{named.get(), std::nullopt},
          {theirs.get(), HttpErrorKind::tls},
          {ours.get(), std::nullopt},
          {theirs.get(), HttpErrorKind::tls},
          {named.get(), std::nullopt}}},
    };
    for (const auto& c : cases) {
        // One client for all steps of a case, so the connections share its loaded roots.
        auto http = client(c.settings);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            auto fetched = get(http, c.steps[i].server->url("/"));
            EXPECT_EQ(fetched.failure(), c.steps[i].expected)
                << c.name << ", request " << i << ": " << fetched;
        }
    }
}

// Checks `leaf_pem` against the store alone, as a handshake does before names are compared.
bool store_accepts(X509_STORE* store, const std::string& leaf_pem) {
    // Declared before the context, so it is destroyed after it; the context refers to this
    // certificate without owning it.
    auto leaf = support::detail::parse_pem_certificates(leaf_pem);
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                            &X509_STORE_CTX_free);
    // The order of the conditions matters: leaf->front() is reached only after the parse
    // succeeded, and verification runs only on an initialised context. X509_verify_cert can also
    // return a negative value on errors, so only exactly 1 counts as accepted.
    return store != nullptr && leaf && context &&
           X509_STORE_CTX_init(context.get(), store, leaf->front().get(), nullptr) == 1 &&
           X509_verify_cert(context.get()) == 1;
}

TEST(TlsTrustStore, HoldsTheSystemRootsBesideTheExtraOnes) {
    TestAuthority system("System Root");
    TestAuthority extra("Extra Root");
    TestAuthority stranger("Unrelated Root");
    TempFolder folder;
    const auto bundle = folder.path() / "bundle.pem";
    // The temporary stream is flushed and closed at the end of this statement, so the bundle is
    // complete before any store reads it.
    std::ofstream(bundle) << system.root_pem();
    // This path is never created. It stands for a machine without a system bundle, where the extra
    // root has to keep working by itself.
    const auto missing = folder.path() / "missing.pem";

    struct Case {
        const char* name;
        std::filesystem::path system_roots;
        bool with_extra_root;
        const TestAuthority* issuer;
        bool accepted;
    } cases[] = {
        {"chain to a system root", bundle, true, &system, true},
        {"chain to the extra root", bundle, true, &extra, true},
        {"chain to an unrelated root", bundle, true, &stranger, false},
        {"no system bundle, extra root still trusted", missing, true, &extra, true},
        {"no system bundle", missing, false, &system, false},
    };
    for (const auto& c : cases) {
        // A new object for each case, since the store is built once and would otherwise keep the
        // roots of the case before.
        support::detail::TlsTrust trust;
        trust.system_roots_file = c.system_roots.string();
        if (c.with_extra_root) {
            auto roots = support::detail::parse_pem_certificates(extra.root_pem());
            ASSERT_TRUE(roots) << c.name;
            trust.extra_roots = std::move(*roots);
        }
        // The pointer is borrowed: the test does not free it, and the second call must return the
        // same one instead of loading the roots again.
        X509_STORE* store = trust.store();
        EXPECT_EQ(trust.store(), store) << c.name << ": built once, then shared";
        auto leaf = c.issuer->issue_server_certificate({"127.0.0.1"});
        EXPECT_EQ(store_accepts(store, leaf.certificate_pem), c.accepted) << c.name;
    }
}

TEST(HttpClientSettings, DamagedExtraRootIsRefused) {
    TestAuthority authority("Root");
    std::string pem = authority.root_pem();
    std::string damaged = pem;
    // The middle of the text lies in the base64 part, and '*' is not a base64 character. The BEGIN
    // and END lines stay intact, so only decoding can notice the damage.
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
        // The refusal comes when the client is made, not at its first request, so a bad root
        // cannot turn into a client that merely trusts less than it was told to.
        EXPECT_FALSE(support::make_http_client(settings).has_value()) << c.name;
    }
    // The undamaged text must pass, otherwise the refusals above would prove nothing.
    support::HttpSettings good;
    good.extra_root_pem = pem;
    EXPECT_TRUE(support::make_http_client(good).has_value());
}

// A real handshake with a client context set up as a transfer's is: the system's roots from a
// bundle, the League root as the extra one, and the name check skipped for it alone.
bool handshake_accepted(const support::detail::TlsTrust& trust, std::uint16_t port) {
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()),
                                                              &SSL_CTX_free);
    // Holds the address of trust and is itself passed by address, so both have to live until the
    // handshake is over. The bio is declared later and is therefore destroyed before them.
    support::detail::TlsPeer peer{&trust, "127.0.0.1"};
    if (!context ||
        support::detail::configure_ssl_context(nullptr, context.get(), &peer) != CURLE_OK) {
        return false;
    }
    std::unique_ptr<BIO, decltype(&BIO_free_all)> bio(BIO_new_ssl_connect(context.get()),
                                                      &BIO_free_all);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    // Points into the BIO chain, which owns the SSL object; freeing the chain frees it too. It
    // starts as null so that a failed lookup is noticed below.
    SSL* ssl = nullptr;
    BIO_get_ssl(bio.get(), &ssl);
    // A finished handshake is not enough by itself, because a context that does not enforce
    // verification would finish it as well; the stored verify result must also be X509_V_OK.
    return bio && ssl != nullptr && BIO_set_conn_hostname(bio.get(), address.c_str()) == 1 &&
           BIO_do_handshake(bio.get()) == 1 && SSL_get_verify_result(ssl) == X509_V_OK;
}

TEST(TlsTrustRule, SkipsTheNameCheckOnlyForChainsToTheExtraRoot) {
    TestAuthority system("System Root");
    TestAuthority league("League Root");
    TestAuthority stranger("Unrelated Root");
    TempFolder folder;
    const auto bundle = folder.path() / "bundle.pem";
    std::ofstream(bundle) << system.root_pem();

    // Shared by all cases, so the same store serves accepted and refused chains in turn.
    support::detail::TlsTrust trust;
    trust.system_roots_file = bundle.string();
    auto roots = support::detail::parse_pem_certificates(league.root_pem());
    ASSERT_TRUE(roots);
    trust.extra_roots = std::move(*roots);
    trust.skip_name_check_for_extra_root = true;

    struct Case {
        const char* name;
        const TestAuthority* issuer;
        std::vector<std::string> names;
        // Separates the name check from the rest of the verification: an expired League
        // certificate is refused with the right name and with the wrong one, so skipping covers
        // the name alone.
        bool expired;
        bool accepted;
    } cases[] = {
        {"system root, right name", &system, {"127.0.0.1"}, false, true},
        {"system root, wrong name", &system, {"rclient"}, false, false},
        {"League root, wrong name", &league, {"rclient"}, false, true},
        {"League root, right name", &league, {"127.0.0.1"}, false, true},
        {"League root, expired, wrong name", &league, {"rclient"}, true, false},
        {"League root, expired, right name", &league, {"127.0.0.1"}, true, false},
        {"system root, expired", &system, {"127.0.0.1"}, true, false},
        {"unrelated root, wrong name", &stranger, {"rclient"}, false, false},
    };
    for (const auto& c : cases) {
        HttpsTestServerOptions options;
        options.certificate = c.issuer->issue_server_certificate(c.names, c.expired);
        // Lives on the stack for one case and is already listening when its port is read for the
        // handshake.
        HttpsTestServer server(std::move(options));
        EXPECT_EQ(handshake_accepted(trust, server.port()), c.accepted) << c.name;
    }
}

}  // namespace
}  // namespace corvantis::testing
