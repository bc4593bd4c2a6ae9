/*
 * Reads base64-wrapped key and signature files and checks Ed25519 signatures with libsodium. A
 * signature file carries two signatures: one over the package or its hash, checked by
 * verify_package(), and one over the first signature plus the trusted comment, checked by
 * check_signature_envelope(), which needs no package. PackageHasher builds the hash piece by
 * piece, so a prehashed signature can be checked without holding the package in memory.
 */
#include "shell/updater/update_signature.hpp"

#include <algorithm>
#include <vector>

#include "support/base64.hpp"

namespace corvantis::shell::updater {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

Status sodium_ready() {
    // sodium_init returns 1 when the library is already set up, so repeated calls are fine and
    // only a negative value is a failure.
    if (sodium_init() < 0) {
        return fail("libsodium could not be set up");
    }
    return {};
}

// The decoded file's lines without their line ends; one final empty line is dropped.
Result<std::vector<std::string>> file_lines(std::string_view base64_file) {
    auto bytes = support::base64_decode(base64_file);
    if (!bytes) {
        return fail("the file is not base64");
    }
    std::string text(bytes->begin(), bytes->end());
    std::vector<std::string> lines;
    std::string_view rest = text;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // Copied into a string of its own, since `line` points into `text`, which ends with this
        // function.
        lines.emplace_back(line);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return lines;
}

// Insisting on the exact length lets the callers use fixed offsets without further bounds checks.
template <std::size_t N>
Result<std::array<std::uint8_t, N>> decoded_exactly(std::string_view line) {
    auto bytes = support::base64_decode(line);
    if (!bytes || bytes->size() != N) {
        return fail("a line of the wrong length");
    }
    std::array<std::uint8_t, N> out{};
    std::ranges::copy(*bytes, out.begin());
    return out;
}

// Splits the comment at spaces and looks for a key:value word. For key "version", the word
// "version:0.1.5" matches value "0.1.5", while "versions:0.1.5" is not counted because the
// character after the key must be the colon.
bool names(std::string_view comment, std::string_view key, std::string_view value) {
    std::size_t found = 0;
    bool matches = false;
    while (!comment.empty()) {
        auto end = comment.find(' ');
        std::string_view word = comment.substr(0, end);
        // The size test comes before the index, so a word that is just the key is not read past
        // its end.
        if (word.starts_with(key) && word.size() > key.size() && word[key.size()] == ':') {
            ++found;
            matches = word.substr(key.size() + 1) == value;
        }
        comment = end == std::string_view::npos ? std::string_view() : comment.substr(end + 1);
    }
    // Named twice would leave the answer to whichever reader looks first.
    return found == 1 && matches;
}

}  // namespace

Result<PublicKey> read_public_key(std::string_view base64_file) {
    auto lines = file_lines(base64_file);
    if (!lines || lines->size() != 2 || !(*lines)[0].starts_with(kUntrusted)) {
        return fail("the public key is not a two-line key file");
    }
    // The layout is two algorithm bytes, eight bytes of key id, then the 32-byte key: 42 bytes in
    // all.
    auto line = decoded_exactly<2 + 8 + crypto_sign_PUBLICKEYBYTES>((*lines)[1]);
    if (!line || (*line)[0] != 'E' || (*line)[1] != 'd') {
        return fail("the public key is not an Ed25519 key");
    }
    PublicKey key;
    std::copy_n(line->begin() + 2, key.key_id.size(), key.key_id.begin());
    std::copy_n(line->begin() + 10, key.key.size(), key.key.begin());
    return key;
}

Result<PackageSignature> read_package_signature(std::string_view base64_file) {
    auto lines = file_lines(base64_file);
    if (!lines || lines->size() != 4 || !(*lines)[0].starts_with(kUntrusted) ||
        !(*lines)[2].starts_with(kTrusted)) {
        return fail("the signature is not a four-line signature file");
    }
    // Same layout as the key line, with a 64-byte signature in place of the key: 74 bytes in all.
    // The fourth line is a bare signature without algorithm or key id.
    auto line = decoded_exactly<2 + 8 + crypto_sign_BYTES>((*lines)[1]);
    auto global = decoded_exactly<crypto_sign_BYTES>((*lines)[3]);
    if (!line || !global) {
        return fail("the signature's lines have the wrong length");
    }
    PackageSignature signature;
    // "ED" marks a signature over the package's hash, "Ed" one over the package itself.
    if ((*line)[0] != 'E' || ((*line)[1] != 'D' && (*line)[1] != 'd')) {
        return fail("the signature's algorithm is unknown");
    }
    signature.algorithm =
        (*line)[1] == 'D' ? SignatureAlgorithm::prehashed : SignatureAlgorithm::plain;
    std::copy_n(line->begin() + 2, signature.key_id.size(), signature.key_id.begin());
    std::copy_n(line->begin() + 10, signature.signature.size(), signature.signature.begin());
    // The prefix is cut off because the global signature covers only the text after it.
    signature.trusted_comment = (*lines)[2].substr(kTrusted.size());
    signature.global_signature = *global;
    return signature;
}

Status check_signature_envelope(const PackageSignature& signature, const PublicKey& key,
                                std::string_view version, std::string_view platform) {
    if (auto ready = sodium_ready(); !ready) {
        return ready;
    }
    if (signature.key_id != key.key_id) {
        return fail("the signature was made with another key");
    }
    // The signed bytes are the package signature followed directly by the comment, in that order.
    // Covering both ties the comment to this one signature.
    std::vector<std::uint8_t> signed_part(signature.signature.begin(), signature.signature.end());
    signed_part.insert(signed_part.end(), signature.trusted_comment.begin(),
                       signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), signed_part.data(),
                                    signed_part.size(), key.key.data()) != 0) {
        return fail("the trusted comment's signature does not verify");
    }
    // The comment's words are consulted only after its signature has verified; until then they
    // prove nothing.
    if (!names(signature.trusted_comment, "version", version) ||
        !names(signature.trusted_comment, "platform", platform)) {
        return fail("the trusted comment names another version or platform");
    }
    return {};
}

Status verify_package(const PackageSignature& signature, const PublicKey& key,
                      const PackageHash& hash, std::span<const std::uint8_t> package) {
    if (auto ready = sodium_ready(); !ready) {
        return ready;
    }
    // Just one of the two inputs is used, so the caller may pass an empty `package` for a
    // prehashed signature, as download_package() does. For a plain one it must be the whole
    // package.
    std::span<const std::uint8_t> message =
        signature.algorithm == SignatureAlgorithm::prehashed ? std::span(hash) : package;
    if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(),
                                    key.key.data()) != 0) {
        return fail("the package's signature does not verify");
    }
    return {};
}

PackageHasher::PackageHasher() {
    (void)sodium_ready();
    // No key, and the longest output libsodium offers, 64 bytes. The length is mixed into the
    // hash, so finish() must ask for the same one.
    crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

void PackageHasher::update(std::span<const std::uint8_t> bytes) {
    crypto_generichash_update(&state_, bytes.data(), bytes.size());
}

// Finalises the state, so it is called once, after the last update().
PackageHash PackageHasher::finish() {
    PackageHash hash{};
    crypto_generichash_final(&state_, hash.data(), hash.size());
    return hash;
}

}  // namespace corvantis::shell::updater
