#pragma once

// The build's settings: the project's identity and the CMake cache settings. They are defined
// in a generated source of their own (build_settings.cpp.in), so that another version, service
// host or update key recompiles that one file.

#include <string_view>

namespace corvantis::config::build {

extern const std::string_view version;
extern const std::string_view product_name;
// Reverse-domain form; it names the desktop entry, the icons and the per-user data folders.
extern const std::string_view identifier;
extern const std::string_view description;
// Host (and port, if any) of the maker's web service: reference packs, update manifest, images.
extern const std::string_view service_host;
// Base64 of the two-line Ed25519 public-key file that update signatures must verify against.
extern const std::string_view update_pubkey;

}  // namespace corvantis::config::build
