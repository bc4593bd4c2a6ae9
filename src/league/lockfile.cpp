/*
 * Turns the League client's lockfile into a port and a password, or into none. read_lockfile
 * fetches a bounded text, and parse_lockfile checks its encoding, trims it, splits it at the
 * colons and tests the fields. The encoding check has to come first, since trimming relies on
 * valid UTF-8. The helpers return views into the text, so the password is copied into a
 * LockfileInfo before read_lockfile wipes that text.
 */
#include "league/lockfile.hpp"

#include <charconv>
#include <vector>

#include "support/files.hpp"
#include "support/wipe.hpp"

namespace corvantis::league {

namespace {

constexpr std::size_t max_password_bytes = 256;

// Decodes one UTF-8 sequence at `at`; none for an invalid, overlong or surrogate sequence.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& at) {
    // char may be signed; without the cast, bytes from 0x80 up could turn negative and pass for
    // ASCII. The position must lie inside the text.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length;
    char32_t code;
    // The smallest code that needs this many bytes. C0 80 decodes to 0, which is below 0x80, so it
    // is refused as overlong.
    char32_t least;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (text.size() - at < length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        // Each continuation byte adds six bits: E2 80 83 takes code from 2 to 0x80 to 0x2003,
        // which is_white_space accepts.
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return std::nullopt;
    }
    at += length;
    return code;
}

bool is_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (!decode_utf8(text, at)) {
            return false;
        }
    }
    return true;
}

// The characters with the Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Expects valid UTF-8.
std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        const auto c = decode_utf8(text, next);
        if (!c || !is_white_space(*c)) {
            break;
        }
        begin = next;
    }
    // Walk back to the start of each trailing character: continuation bytes are 10xxxxxx.
    std::size_t end = text.size();
    // begin is the lower bound: for text of white space alone it already stands at the end, and
    // the result is an empty view.
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        std::size_t next = start;
        const auto c = decode_utf8(text, next);
        if (!c || next != end || !is_white_space(*c)) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

// One or more ASCII digits after at most one '+'; leading zeros allowed; in range of T.
template <class T>
std::optional<T> parse_decimal(std::string_view text) {
    // from_chars does not accept a leading plus sign, so it is removed here. A second sign fails
    // the digit test below.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    T value{};
    // from_chars reports a value too large for T instead of wrapping it: as a 16-bit number, 65536
    // gives none and 0065535 gives 65535.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Gives one field more than there are colons and keeps empty ones: "a::b" becomes "a", "" and "b",
// and empty text becomes one empty field.
std::vector<std::string_view> split_fields(std::string_view text) {
    std::vector<std::string_view> fields;
    for (;;) {
        const auto colon = text.find(':');
        fields.push_back(text.substr(0, colon));
        if (colon == std::string_view::npos) {
            return fields;
        }
        text.remove_prefix(colon + 1);
    }
}

}  // namespace

LockfileInfo::~LockfileInfo() {
    support::wipe(password);
}

std::ostream& operator<<(std::ostream& out, const LockfileInfo& info) {
    return out << "LockfileInfo{port " << info.port << ", password of " << info.password.size()
               << " bytes}";
}

bool check_password_chars(std::string_view text) {
    for (const char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == '/' ||
                        c == '=' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Makes the password's own copy, which outlives the text it was cut from. It tests neither
// argument; parse_lockfile does so beforehand.
LockfileInfo make_lockfile_info(std::uint16_t port, std::string_view password) {
    return LockfileInfo{std::string(password), port};
}

std::optional<LockfileInfo> parse_lockfile(std::string_view text) {
    if (!is_utf8(text)) {
        return std::nullopt;
    }
    const auto fields = split_fields(trim_white_space(text));
    // The count must be exact: a colon inside the password would make a sixth field and refuse the
    // whole text.
    if (fields.size() != 5 || fields[0] != "LeagueClient" || fields[4] != "https") {
        return std::nullopt;
    }
    // The process id is only checked for form and then dropped; LockfileInfo does not carry it.
    const auto pid = parse_decimal<std::uint32_t>(fields[1]);
    if (!pid || *pid == 0) {
        return std::nullopt;
    }
    const auto password = fields[3];
    if (password.empty() || password.size() > max_password_bytes ||
        !check_password_chars(password)) {
        return std::nullopt;
    }
    const auto port = parse_decimal<std::uint16_t>(fields[2]);
    if (!port || *port == 0) {
        return std::nullopt;
    }
    return make_lockfile_info(*port, password);
}

std::optional<LockfileInfo> read_lockfile(const std::filesystem::path& path) {
    // Nothing put in the lockfile's place (a FIFO without a writer, a device) holds the poll up.
    auto text = support::read_file_limited(path, lockfile_size_limit);
    if (!text) {
        return std::nullopt;
    }
    auto info = parse_lockfile(*text);
    // Runs after a failed parse too, so the raw text with the password is wiped either way.
    support::wipe(*text);
    return info;
}

}  // namespace corvantis::league
