/*
 * Issues a short-lived server certificate signed by a root read from PEM files, and returns it
 * with its new private key as PEM text. OpenSSL objects are held by owning pointers, and the
 * checked steps throw std::runtime_error with a prefix naming the fake. The root and its key are
 * loaded and matched first, then the leaf is filled in, extended and finally signed.
 */
#include "fake_authority.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace corvantis::fakes {

namespace {

// One deleter with an overload per OpenSSL type, so that owned<T> picks the right free function by
// pointer type.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
template <class T>
using owned = std::unique_ptr<T, Free>;

void require(bool ok, const std::string& what) {
    if (!ok) {
        throw std::runtime_error("fake authority: " + what);
    }
}

owned<BIO> open_file(const std::filesystem::path& path) {
    owned<BIO> bio(BIO_new_file(path.c_str(), "r"));
    require(bio != nullptr, "cannot read " + path.string());
    return bio;
}

std::string pem_text(BIO* bio) {
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, which has no terminator and goes with the BIO,
    // so the text is copied out by length.
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

}  // namespace

testing::CertificateAndKey issue_from_files(const std::filesystem::path& root_certificate,
                                            const std::filesystem::path& root_key,
                                            const std::vector<std::string>& names) {
    // The temporary BIO lives until the end of the full expression, long enough for the PEM
    // reader.
    owned<X509> root(
        PEM_read_bio_X509(open_file(root_certificate).get(), nullptr, nullptr, nullptr));
    require(root != nullptr, "no certificate in " + root_certificate.string());
    owned<EVP_PKEY> signer(
        PEM_read_bio_PrivateKey(open_file(root_key).get(), nullptr, nullptr, nullptr));
    require(signer != nullptr, "no private key in " + root_key.string());
    require(X509_check_private_key(root.get(), signer.get()) == 1, "key does not fit the root");

    owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
    owned<X509> leaf(X509_new());
    require(key && leaf, "out of memory");
    // Versions count from zero, so 2 means X.509 v3, the version that allows the extensions added
    // below.
    X509_set_version(leaf.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear, the positive number needs no leading zero byte in DER and stays
    // within 16 bytes.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(leaf.get()));
    BN_free(number);
    // Validity starts an hour in the past, so a client whose clock runs slightly behind still
    // accepts the certificate, and ends seven days from now.
    X509_gmtime_adj(X509_getm_notBefore(leaf.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(leaf.get()), 7 * 24 * 3600);
    X509_NAME* subject = X509_get_subject_name(leaf.get());
    // names must hold at least one entry, because front() on an empty vector is undefined.
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(names.front().c_str()), -1,
                               -1, 0);
    // A verifier finds the issuer by this name, so it must equal the root's subject.
    X509_set_issuer_name(leaf.get(), X509_get_subject_name(root.get()));
    X509_set_pubkey(leaf.get(), key.get());

    std::string alt;
    for (const auto& name : names) {
        const bool ip = name.find_first_not_of("0123456789.") == std::string::npos ||
                        name.find(':') != std::string::npos;
        alt += (alt.empty() ? "" : ",") + std::string(ip ? "IP:" : "DNS:") + name;
    }
    X509V3_CTX context;
    X509V3_set_ctx(&context, root.get(), leaf.get(), nullptr, nullptr, 0);
    for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, alt},
                                     std::pair{NID_basic_constraints, std::string("CA:FALSE")},
                                     std::pair{NID_ext_key_usage, std::string("serverAuth")}}) {
        owned<X509_EXTENSION> extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
        // X509_add_ext stores a copy, so the extension is still freed here.
        require(extension && X509_add_ext(leaf.get(), extension.get(), -1) == 1,
                "adding an extension");
    }
    // Signing comes last because the signature covers every field set above; success returns the
    // signature's size, hence the test for more than 0.
    require(X509_sign(leaf.get(), signer.get(), EVP_sha256()) > 0, "signing");

    owned<BIO> cert_pem(BIO_new(BIO_s_mem()));
    owned<BIO> key_pem(BIO_new(BIO_s_mem()));
    // No cipher is given for the key, so its PEM text is unencrypted.
    require(PEM_write_bio_X509(cert_pem.get(), leaf.get()) == 1 &&
                PEM_write_bio_PrivateKey(key_pem.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                         nullptr) == 1,
            "writing PEM");
    return {pem_text(cert_pem.get()), pem_text(key_pem.get())};
}

std::vector<std::string> split_names(const std::string& list) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t comma; (comma = list.find(',', start)) != std::string::npos;
         start = comma + 1) {
        parts.push_back(list.substr(start, comma - start));
    }
    // What follows the last comma is added even when empty, so the result has at least one entry,
    // as the use of front() above needs.
    parts.push_back(list.substr(start));
    return parts;
}

}  // namespace corvantis::fakes
