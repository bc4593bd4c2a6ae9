#pragma once

// The maker's update service as a test fake: a signing key made for the run (its private half
// lives only in memory) and the texts the service hands out, served from an HttpsTestServer.

#include <sodium.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvantis::testing {

class TestSigningKey {
public:
    using KeyId = std::array<std::uint8_t, 8>;
    // A fresh key pair with a random key id, or with this one.
    explicit TestSigningKey(std::optional<KeyId> key_id = std::nullopt);

    const KeyId& key_id() const { return key_id_; }
    // The configured form: base64 of the two-line public-key file.
    std::string public_key() const;

    struct Signing {
        std::string trusted_comment;
        bool prehash = true;           // BLAKE2b-512 of the package, else the package
        std::string algorithm = "ED";  // the two bytes written, whatever was signed
    };
    // The four-line signature file of `package`, as text (not yet base64).
    std::string signature_file(std::string_view package, const Signing& signing) const;

private:
    KeyId key_id_{};
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_{};
};

std::string base64_of(std::string_view text);

// A manifest naming `version` with one linux-x86_64 entry.
std::string update_manifest(std::string_view version, std::string_view url,
                            std::string_view signature, std::optional<std::string> notes = {});

}  // namespace corvantis::testing
