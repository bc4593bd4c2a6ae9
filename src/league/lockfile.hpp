#pragma once

// The League client's "lockfile": where its local interface listens and with which password.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace corvantis::league {

struct LockfileInfo {
    std::string password;
    std::uint16_t port = 0;
    // Wipes the password. Declaring it also leaves copying as the only way to move one, so no
    // moved-from buffer keeps the password behind.
    ~LockfileInfo();
    friend bool operator==(const LockfileInfo&, const LockfileInfo&) = default;
};

// Prints the port only: the password must never end up in a test log or any other output.
std::ostream& operator<<(std::ostream& out, const LockfileInfo& info);

inline constexpr std::size_t lockfile_size_limit = 1024;

// True when every byte is an ASCII letter, an ASCII digit or one of + - . / = _ (true for empty
// text; the length is checked apart).
bool check_password_chars(std::string_view text);

LockfileInfo make_lockfile_info(std::uint16_t port, std::string_view password);

// "LeagueClient:<pid>:<port>:<password>:https", surrounded by optional Unicode white space.
std::optional<LockfileInfo> parse_lockfile(std::string_view text);

// Reads at most 1,024 bytes of UTF-8 and parses them; any failure gives none. Only a regular
// file is read, opened without blocking: a FIFO or device in its place is refused, never
// waited on. Blocking, but short.
std::optional<LockfileInfo> read_lockfile(const std::filesystem::path& path);

}  // namespace corvantis::league
