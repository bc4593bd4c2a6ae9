#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_certificates.hpp"

namespace corvantis::fakes {

// A server certificate for `names`, issued by the root whose certificate and private key are
// in these PEM files; so a program built with that root compiled in trusts the fake.
testing::CertificateAndKey issue_from_files(const std::filesystem::path& root_certificate,
                                            const std::filesystem::path& root_key,
                                            const std::vector<std::string>& names);

// The names of a --certificate-names argument: "rclient,127.0.0.1".
std::vector<std::string> split_names(const std::string& list);

}  // namespace corvantis::fakes
