#pragma once

#include <openssl/x509.h>

#include <memory>
#include <mutex>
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
struct X509StoreDeleter {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using x509_store_ptr = std::unique_ptr<X509_STORE, X509StoreDeleter>;

class TlsTrust {
public:
    std::vector<x509_ptr> extra_roots;
    bool skip_name_check_for_extra_root = false;
    bool allow_tls_key_log = true;
    // Where the system's roots are; both empty means OpenSSL's default places.
    std::string system_roots_file;
    std::string system_roots_folder;

    // The system's roots and the extra ones in one store that every connection shares: reading
    // the system bundle costs tens of milliseconds of CPU, too much to repeat per connection.
    // Built on first use, so that a client that never speaks TLS never pays for it. Null only
    // when out of memory.
    X509_STORE* store() const;

private:
    mutable std::once_flag built_;
    mutable x509_store_ptr store_;
};

// Every certificate in `pem` (CR LF or LF line ends); fails when there is none or one is broken.
Result<std::vector<x509_ptr>> parse_pem_certificates(std::string_view pem);

// What one transfer's connections check: the client's trust and the host the URL names.
struct TlsPeer {
    const TlsTrust* trust = nullptr;
    std::string host;
};

// For CURLOPT_SSL_CTX_FUNCTION with a TlsPeer as its data: puts the shared store in place of
// the one curl made (the transfer tells curl to load no roots of its own) and, when the name check
// is skipped for them, moves the name check from curl to OpenSSL so that the verify callback can
// forgive a name mismatch on those chains alone. Takes curl's key-log callback away where the
// client forbids it.
int configure_ssl_context(void* curl, void* ssl_ctx, void* tls_peer);

}  // namespace corvantis::support::detail
