/*
 * Produces the signed texts an update client reads: a public key, a signature file for a package
 * and a JSON manifest. One key pair and key id are made per TestSigningKey, and the id goes into
 * both the key and its signatures so that a verifier can match them. A signature file becomes a
 * manifest value by way of base64_of(), since update_manifest() writes the signature as given.
 */
#include "support/fake_update_service.hpp"

#include <nlohmann/json.hpp>
#include <span>
#include <stdexcept>
#include <vector>

#include "support/base64.hpp"

namespace corvantis::testing {

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

TestSigningKey::TestSigningKey(std::optional<KeyId> key_id) {
    // Must come before the other libsodium calls. A repeated call returns 1, not an error, so
    // several keys can be made in one process.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium could not be set up");
    }
    crypto_sign_keypair(public_.data(), secret_.data());
    if (key_id) {
        key_id_ = *key_id;
    } else {
        randombytes_buf(key_id_.data(), key_id_.size());
    }
}

std::string TestSigningKey::public_key() const {
    // Two algorithm bytes, 8 of key id and 32 of key make 42 bytes, or 56 base64 characters. The
    // finished file is then encoded once more.
    std::vector<std::uint8_t> line = {'E', 'd'};
    line.insert(line.end(), key_id_.begin(), key_id_.end());
    line.insert(line.end(), public_.begin(), public_.end());
    const std::string file =
        "untrusted comment: test public key\n" + support::base64_encode(line) + "\n";
    return base64_of(file);
}

std::string TestSigningKey::signature_file(std::string_view package, const Signing& signing) const {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), bytes_of(package).data(), package.size(), nullptr,
                       0);
    // Chosen apart from signing.algorithm, so a test can write a label that disagrees with what
    // was signed.
    const auto message = signing.prehash ? std::span<const std::uint8_t>(hash) : bytes_of(package);
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secret_.data());

    std::vector<std::uint8_t> line(signing.algorithm.begin(), signing.algorithm.end());
    line.insert(line.end(), key_id_.begin(), key_id_.end());
    line.insert(line.end(), signature.begin(), signature.end());

    // The second signature covers the first one's raw bytes followed by the comment text, without
    // its "trusted comment: " prefix. Changing either afterwards invalidates it.
    std::vector<std::uint8_t> global_message(signature.begin(), signature.end());
    global_message.insert(global_message.end(), signing.trusted_comment.begin(),
                          signing.trusted_comment.end());
    std::array<std::uint8_t, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(),
                         secret_.data());

    return "untrusted comment: signature from a test key\n" + support::base64_encode(line) +
           "\ntrusted comment: " + signing.trusted_comment + "\n" + support::base64_encode(global) +
           "\n";
}

std::string base64_of(std::string_view text) {
    return support::base64_encode(bytes_of(text));
}

std::string update_manifest(std::string_view version, std::string_view url,
                            std::string_view signature, std::optional<std::string> notes) {
    nlohmann::json manifest = {
        {"version", version},
        {"pub_date", "2026-12-01T10:00:00Z"},
        {"platforms",
         {{"linux-x86_64", {{"url", url}, {"signature", signature}}},
          {"windows-x86_64",
           {{"url", "https://elsewhere.example/setup.exe"}, {"signature", "x"}}}}},
    };
    // Without notes the key is left out altogether, not written as null.
    if (notes) {
        manifest["notes"] = *notes;
    }
    return manifest.dump();
}

}  // namespace corvantis::testing
