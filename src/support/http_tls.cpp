/*
 * Decides which server certificates a client accepts. parse_pem_certificates reads the extra
 * roots, and TlsTrust::store merges them with the system's into one store, built once and shared
 * by the client's connections. curl calls configure_ssl_context for a new SSL_CTX, which attaches
 * that store and, if the name exception is on, installs verify_peer. That callback finds its
 * TlsTrust again through a slot on the SSL_CTX.
 */
#include "support/http_tls.hpp"

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <climits>

namespace corvantis::support::detail {

namespace {

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// Where the verify callback finds the trust of the connection being checked.
int trust_index() {
    // Allocated once, on first use; configure_ssl_context and verify_peer must use the same slot.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

bool ends_at_extra_root(X509_STORE_CTX* store, const TlsTrust& trust) {
    STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(store);
    int length = chain == nullptr ? 0 : sk_X509_num(chain);
    if (length == 0) {
        return false;
    }
    // The chain runs from the peer's certificate to its anchor, so the last entry is the one that
    // made it trusted.
    X509* anchor = sk_X509_value(chain, length - 1);
    for (const auto& root : trust.extra_roots) {
        if (X509_cmp(anchor, root.get()) == 0) {
            return true;
        }
    }
    return false;
}

// OpenSSL calls this for each problem separately, so excusing a name mismatch still leaves an
// expired certificate or bad signature to be refused. A certificate that lacks the requested name
// passes if its chain ends at an extra root and fails if it ends at a system root.
int verify_peer(int preverified, X509_STORE_CTX* store) {
    if (preverified == 1) {
        return 1;
    }
    int error = X509_STORE_CTX_get_error(store);
    if (error != X509_V_ERR_HOSTNAME_MISMATCH && error != X509_V_ERR_IP_ADDRESS_MISMATCH) {
        return 0;
    }
    auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    const auto* trust = ssl == nullptr ? nullptr
                                       : static_cast<const TlsTrust*>(SSL_CTX_get_ex_data(
                                             SSL_get_SSL_CTX(ssl), trust_index()));
    if (trust == nullptr || !ends_at_extra_root(store, *trust)) {
        return 0;
    }
    // Cleared too, or the handshake's verify result would still report the mismatch.
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
}

}  // namespace

X509_STORE* TlsTrust::store() const {
    // Connections on several threads may arrive together; one builds and the others wait. A failed
    // allocation also counts as done, so later calls return null as well.
    std::call_once(built_, [this] {
        x509_store_ptr made(X509_STORE_new());
        if (!made) {
            return;
        }
        // A missing system bundle leaves only the extra roots: every other chain is refused.
        if (system_roots_file.empty() && system_roots_folder.empty()) {
            X509_STORE_set_default_paths(made.get());
        }
        if (!system_roots_file.empty()) {
            X509_STORE_load_file(made.get(), system_roots_file.c_str());
        }
        if (!system_roots_folder.empty()) {
            X509_STORE_load_path(made.get(), system_roots_folder.c_str());
        }
        for (const auto& root : extra_roots) {
            // A root the system trusts already is no error.
            X509_STORE_add_cert(made.get(), root.get());
        }
        // Failed loads above leave entries in the thread's error queue, where a later TLS call
        // could take them for its own.
        ERR_clear_error();
        // The flags curl sets on the stores it makes itself.
        X509_STORE_set_flags(made.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
        store_ = std::move(made);
    });
    return store_.get();
}

Result<std::vector<x509_ptr>> parse_pem_certificates(std::string_view pem) {
    // BIO_new_mem_buf takes the length as an int, and a negative one would mean a zero-terminated
    // string.
    if (pem.size() > static_cast<std::size_t>(INT_MAX)) {
        return fail("certificate text too long");
    }
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) {
        return fail("out of memory");
    }
    std::vector<x509_ptr> certificates;
    // Emptied first, so that an older error on this thread is not mistaken for damage in this
    // text.
    ERR_clear_error();
    while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        certificates.emplace_back(certificate);
    }
    // The loop ends on "no start line" once the text is used up; anything else is damage.
    unsigned long last = ERR_peek_last_error();
    bool clean_end = last == 0 || (ERR_GET_LIB(last) == ERR_LIB_PEM &&
                                   ERR_GET_REASON(last) == PEM_R_NO_START_LINE);
    ERR_clear_error();
    if (!clean_end) {
        return fail("the certificate text is damaged");
    }
    if (certificates.empty()) {
        return fail("no certificate in the text");
    }
    return certificates;
}

int configure_ssl_context(void* /*curl*/, void* ssl_ctx, void* tls_peer) {
    auto* context = static_cast<SSL_CTX*>(ssl_ctx);
    const auto& peer = *static_cast<const TlsPeer*>(tls_peer);
    if (peer.trust == nullptr) {
        return CURLE_OK;
    }
    X509_STORE* store = peer.trust->store();
    if (store == nullptr) {
        return CURLE_OUT_OF_MEMORY;
    }
    // Takes a reference of its own, so freeing this context leaves the shared store alive.
    SSL_CTX_set1_cert_store(context, store);
    if (!peer.trust->allow_tls_key_log) {
        // curl installs it before calling this whenever SSLKEYLOGFILE names a file.
        SSL_CTX_set_keylog_callback(context, nullptr);
    }
    if (peer.trust->skip_name_check_for_extra_root) {
        X509_VERIFY_PARAM* param = SSL_CTX_get0_param(context);
        int named = X509_VERIFY_PARAM_set1_ip_asc(param, peer.host.c_str()) == 1 ||
                    X509_VERIFY_PARAM_set1_host(param, peer.host.c_str(), peer.host.size()) == 1;
        ERR_clear_error();
        // With no name set OpenSSL would skip the name check, and curl's is off as well, so the
        // connection is given up instead.
        if (!named ||
            SSL_CTX_set_ex_data(context, trust_index(), const_cast<TlsTrust*>(peer.trust)) != 1) {
            return CURLE_SSL_CERTPROBLEM;
        }
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, verify_peer);
    }
    return CURLE_OK;
}

}  // namespace corvantis::support::detail
