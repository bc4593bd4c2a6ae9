#include "league/client_link.hpp"

#include <gtest/gtest.h>

#include "league/league_root_certificate.hpp"

namespace corvantis::league {
namespace {

TEST(BuildClientHttp, TakesTheCompiledInRoot) {
    const auto pem = league_root_certificate_pem();
    EXPECT_TRUE(pem.starts_with("-----BEGIN CERTIFICATE-----\r\n"));
    EXPECT_TRUE(pem.ends_with("-----END CERTIFICATE-----\r\n"));
    const auto http = build_client_http();
    EXPECT_TRUE(http.has_value()) << http.error();
}

TEST(BuildClientHttp, RefusesARootThatIsNoCertificate) {
    EXPECT_FALSE(
        build_client_http("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"));
}

}  // namespace
}  // namespace corvantis::league
