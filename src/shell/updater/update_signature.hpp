#pragma once

// Update signatures: Ed25519 over libsodium, in a two-file format.
//
// Public key (the configured key is the base64 of this file):
//   untrusted comment: <anything>
//   base64("Ed" | key id (8 bytes) | Ed25519 public key (32 bytes))
// Signature (the manifest's "signature" is the base64 of this file):
//   untrusted comment: <anything>
//   base64(algorithm (2 bytes) | key id (8 bytes) | Ed25519 signature (64 bytes))
//   trusted comment: <text>
//   base64(Ed25519 signature (64 bytes) of the signature bytes followed by the <text>)
// The algorithm "ED" signs the BLAKE2b-512 hash of the package, "Ed" the package itself.

#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace corvantis::shell::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key{};
};

enum class SignatureAlgorithm { prehashed, plain };

struct PackageSignature {
    SignatureAlgorithm algorithm = SignatureAlgorithm::prehashed;
    KeyId key_id{};
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, crypto_sign_BYTES> global_signature{};
};

using PackageHash = std::array<std::uint8_t, crypto_generichash_BYTES_MAX>;

Result<PublicKey> read_public_key(std::string_view base64_file);
Result<PackageSignature> read_package_signature(std::string_view base64_file);

// Everything that can be checked before the package arrives: the key id, the trusted comment's
// own signature, and that the trusted comment names exactly this version and platform
// ("version:<v> platform:<p>" among its space-separated words), so that an older signed
// package cannot be offered as a newer one.
Status check_signature_envelope(const PackageSignature& signature, const PublicKey& key,
                                std::string_view version, std::string_view platform);

// The package's own signature: over `hash` for the prehashed algorithm, else over `package`.
Status verify_package(const PackageSignature& signature, const PublicKey& key,
                      const PackageHash& hash, std::span<const std::uint8_t> package);

// BLAKE2b-512, fed piece by piece.
class PackageHasher {
public:
    PackageHasher();
    void update(std::span<const std::uint8_t> bytes);
    PackageHash finish();

private:
    crypto_generichash_state state_{};
};

}  // namespace corvantis::shell::updater
