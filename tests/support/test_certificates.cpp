/*
 * Makes a short-lived certificate authority in memory with OpenSSL and issues TLS server
 * certificates from it as PEM text. The TestAuthority constructor creates a P-256 key and a
 * self-signed root once; each issued leaf gets a key of its own and is signed with the root's key.
 * Root and leaf both start in new_certificate, then take an issuer name and extensions, and are
 * signed last because the signature covers all of that. Checked OpenSSL calls that fail end in a
 * std::runtime_error.
 */
#include "support/test_certificates.hpp"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace corvantis::testing {

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using key_ptr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using cert_ptr = std::unique_ptr<X509, CertDeleter>;

void require(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test certificate: ") + what);
    }
}

key_ptr new_key() {
    key_ptr key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key generation failed");
    return key;
}

std::string pem_of(X509* cert) {
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    require(bio && PEM_write_bio_X509(bio.get(), cert) == 1, "writing a certificate");
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, which has no terminating zero, so the text is
    // copied by length before the BIO is freed.
    long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string pem_of(EVP_PKEY* key) {
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    // With no cipher and no passphrase the key is written unencrypted, so it can be loaded without
    // a password prompt.
    require(
        bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "writing a key");
    char* data = nullptr;
    long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

// `issuer` and `cert` feed the values that OpenSSL computes itself: "hash" is taken over the
// subject's public key, "keyid:always" is read from the issuer. The root passes itself as both.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    require(extension != nullptr, "making an extension");
    // X509_add_ext stores a copy, so the local extension is freed on either outcome, and the
    // result is checked only after that.
    bool added = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    require(added, "adding an extension");
}

// Returns a certificate that is not yet usable: the caller still has to set the issuer, add
// extensions and sign.
cert_ptr new_certificate(EVP_PKEY* key, const std::string& common_name) {
    cert_ptr cert(X509_new());
    require(cert != nullptr, "allocating a certificate");
    // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    require(RAND_bytes(serial, sizeof serial) == 1, "random serial");
    // Clearing the top bit keeps the serial within 127 bits: a first byte of 0xFF becomes 0x7F.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    require(number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get())),
            "setting the serial");
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                               0);
    require(X509_set_pubkey(cert.get(), key) == 1, "setting the key");
    return cert;
}

// Sixteen bytes hold an IPv6 address, the larger of the two forms tried.
bool is_ip_address(const std::string& text) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, text.c_str(), buffer) == 1 ||
           inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

}  // namespace

struct TestAuthority::Keys {
    key_ptr key;
    cert_ptr root;
};

TestAuthority::TestAuthority(const std::string& common_name) : keys_(std::make_unique<Keys>()) {
    keys_->key = new_key();
    keys_->root = new_certificate(keys_->key.get(), common_name);
    X509* root = keys_->root.get();
    // Issuer and subject are the same name, which together with signing by its own key makes the
    // root self-signed.
    require(X509_set_issuer_name(root, X509_get_subject_name(root)) == 1, "issuer");
    add_extension(root, root, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(root, root, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Leaves copy this identifier into their authority key identifier, so the root must carry it
    // before one is issued.
    add_extension(root, root, NID_subject_key_identifier, "hash");
    require(X509_sign(root, keys_->key.get(), EVP_sha256()) > 0, "signing the root");
    root_pem_ = pem_of(root);
}

// Defaulted here, where Keys is a complete type, because unique_ptr needs that to destroy it.
TestAuthority::TestAuthority(TestAuthority&&) noexcept = default;
TestAuthority& TestAuthority::operator=(TestAuthority&&) noexcept = default;
TestAuthority::~TestAuthority() = default;

std::string TestAuthority::root_key_pem() const {
    return pem_of(keys_->key.get());
}

CertificateAndKey TestAuthority::issue_server_certificate(const std::vector<std::string>& names,
                                                          bool expired) const {
    require(!names.empty(), "a server certificate needs a name");
    key_ptr key = new_key();
    cert_ptr cert = new_certificate(key.get(), names.front());
    if (expired) {
        // The start has to move too: new_certificate set it to an hour ago, the very moment at
        // which the expired certificate ends.
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -2 * 24 * 3600);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), -3600);
    }
    X509* root = keys_->root.get();
    require(X509_set_issuer_name(cert.get(), X509_get_subject_name(root)) == 1, "issuer");
    std::string alternatives;
    for (const auto& name : names) {
        if (!alternatives.empty()) {
            alternatives += ",";
        }
        alternatives += (is_ip_address(name) ? "IP:" : "DNS:") + name;
    }
    add_extension(cert.get(), root, NID_subject_alt_name, alternatives);
    add_extension(cert.get(), root, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), root, NID_key_usage, "critical,digitalSignature");
    add_extension(cert.get(), root, NID_ext_key_usage, "serverAuth");
    add_extension(cert.get(), root, NID_authority_key_identifier, "keyid:always");
    // X509_sign returns the signature's size, so success is any positive number rather than 1.
    require(X509_sign(cert.get(), keys_->key.get(), EVP_sha256()) > 0, "signing the leaf");
    return CertificateAndKey{pem_of(cert.get()), pem_of(key.get())};
}

}  // namespace corvantis::testing
