#pragma once

#include <memory>
#include <string>
#include <vector>

// Certificates made afresh for a test run with OpenSSL; nothing is kept on disk.

namespace corvantis::testing {

struct CertificateAndKey {
    std::string certificate_pem;
    std::string private_key_pem;
};

// A self-signed root that issues server certificates.
class TestAuthority {
public:
    explicit TestAuthority(const std::string& common_name);
    TestAuthority(TestAuthority&&) noexcept;
    TestAuthority& operator=(TestAuthority&&) noexcept;
    ~TestAuthority();

    const std::string& root_pem() const { return root_pem_; }
    // The root's private key, for a fake run as a process of its own that issues from it.
    std::string root_key_pem() const;

    // A leaf for a TLS server whose subject alternative names are `names`: each is taken as an
    // IP address when it reads as one ("127.0.0.1", "::1"), else as a DNS name ("localhost",
    // "rclient"). Valid from an hour ago for a day, or, when `expired`, until an hour ago.
    CertificateAndKey issue_server_certificate(const std::vector<std::string>& names,
                                               bool expired = false) const;

private:
    struct Keys;
    std::unique_ptr<Keys> keys_;
    std::string root_pem_;
};

}  // namespace corvantis::testing
