#pragma once

#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

// The client's extra trusted roots and the name rule for chains that end at one of them.

namespace corvantis::support::detail {

struct X509Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using x509_ptr = std::unique_ptr<X509, X509Deleter>;

struct TlsTrust {
    std::vector<x509_ptr> extra_roots;
    bool skip_name_check_for_extra_root = false;
};

// Every certificate in `pem` (CR LF or LF line ends); fails when there is none or one is broken.
Result<std::vector<x509_ptr>> parse_pem_certificates(std::string_view pem);

// What one transfer's connections check: the client's trust and the host the URL names.
struct TlsPeer {
    const TlsTrust* trust = nullptr;
    std::string host;
};

// For CURLOPT_SSL_CTX_FUNCTION with a TlsPeer as its data: adds the extra roots to the store
// and, when the name check is skipped for them, moves the name check from curl to OpenSSL so
// that the verify callback can forgive a name mismatch on those chains alone.
int configure_ssl_context(void* curl, void* ssl_ctx, void* tls_peer);

}  // namespace corvantis::support::detail
