/*
 * Appends JSON text to a caller's string, either from a whole nlohmann value or piece by piece
 * through the writer. Both routes share the same number and string functions, so a given number or
 * text looks the same whichever route wrote it. Bad UTF-8 does not stop the output: it is
 * replaced, and the failure is passed up as a false result or kept in the writer's ok_. The writer
 * places commas with a single flag and does not check nesting, so callers must pair begin with end
 * and put a key before each object member.
 */
#include "support/json_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace corvantis::support {

// An infinity or NaN becomes null without any signal to the caller. Negative zero keeps its sign
// and is written as -0.0.
void append_json_real(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    // Long enough for the shortest round-trip form of any double in either notation.
    std::array<char, 352> buffer{};
    const double magnitude = std::fabs(value);
    // Zero is named separately because it lies below the 1e-5 bound. Scientific output needs no
    // ".0" added, since an exponent already marks a real: 1e16 comes out as 1e+16.
    const bool plain = magnitude == 0.0 || (magnitude >= 1e-5 && magnitude < 1e16);
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    (void)error;  // the buffer is large enough for every double
    const std::string_view digits(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    out.append(digits);
    // An integral value keeps a fraction so that it reads back as a real.
    if (plain && digits.find('.') == std::string_view::npos) {
        out.append(".0");
    }
}

void append_json_integer(std::string& out, std::int64_t value) {
    // The longest result, that of the lowest 64-bit value, is 20 characters with its sign, so the
    // conversion cannot run out of room.
    std::array<char, 24> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    (void)error;
    out.append(buffer.data(), end);
}

void append_json_unsigned(std::string& out, std::uint64_t value) {
    std::array<char, 24> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    (void)error;
    out.append(buffer.data(), end);
}

namespace {

// Length of the valid UTF-8 sequence at the start of `text`, or 0 when it is not one.
std::size_t utf8_sequence(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0;  // no overlong forms
        } else if (lead == 0xED) {
            high = 0x9F;  // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            // A second byte below 0x90 would encode a character that fits in three bytes.
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;  // nothing above U+10FFFF
        }
    } else {
        return 0;
    }
    // The length test must come first: it keeps byte(1) and the loop below from reading past the
    // end of a cut-off sequence.
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

}  // namespace

// Copies unchanged bytes in runs, flushing a run only when a byte needs replacing. For a"b, the
// quote at 1 flushes a, writes the escape and sets run to 2; the final append copies b. The text
// must not view into the output string, which may reallocate as it grows.
bool append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    bool valid = true;
    out.push_back('"');
    std::size_t run = 0;  // start of the bytes not yet copied
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            // A valid sequence stays in the current run and is copied whole. An invalid one falls
            // through to the switch with only its first byte, so a cut-off E2 82 yields two
            // replacement characters.
            if (const std::size_t length = utf8_sequence(text.substr(i)); length != 0) {
                i += length;
                continue;
            }
        }
        out.append(text.substr(run, i - run));
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\f':
                out.append("\\f");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            default:
                if (c < 0x20) {
                    out.append("\\u00");
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 0xF]);
                } else {
                    out.append("\xEF\xBF\xBD");  // U+FFFD for a byte that is not UTF-8
                    valid = false;
                }
                break;
        }
        ++i;
        run = i;
    }
    // Copies what follows the last replaced byte, or the whole text if nothing was replaced.
    out.append(text.substr(run));
    out.push_back('"');
    return valid;
}

// Walks the value with its own stack instead of recursion, so deep nesting uses heap rather than
// call stack. Returns false if a string or key anywhere inside held invalid UTF-8, though the
// whole value is still written.
bool append_json_value(std::string& out, const nlohmann::json& value) {
    using json = nlohmann::json;
    bool valid = true;
    struct Frame {
        const json* container;
        json::const_iterator next;
    };
    std::vector<Frame> stack;
    const auto write = [&](const json& item) {
        switch (item.type()) {
            case json::value_t::boolean:
                out.append(item.get<bool>() ? "true" : "false");
                break;
            case json::value_t::number_integer:
                append_json_integer(out, item.get<std::int64_t>());
                break;
            case json::value_t::number_unsigned:
                append_json_unsigned(out, item.get<std::uint64_t>());
                break;
            case json::value_t::number_float:
                append_json_real(out, item.get<double>());
                break;
            case json::value_t::string:
                // The call stands left of && so that it still runs after an earlier string has
                // failed; the other way round, later strings would be left out.
                valid = append_json_string(out, item.get_ref<const std::string&>()) && valid;
                break;
            case json::value_t::object:
                out.push_back('{');
                stack.push_back({&item, item.cbegin()});
                break;
            case json::value_t::array:
                out.push_back('[');
                stack.push_back({&item, item.cbegin()});
                break;
            default:  // null; binary and discarded values have no JSON text
                out.append("null");
                break;
        }
    };
    write(value);
    while (!stack.empty()) {
        Frame& top = stack.back();
        const bool object = top.container->is_object();
        if (top.next == top.container->cend()) {
            out.push_back(object ? '}' : ']');
            stack.pop_back();
            continue;
        }
        // Tested before the iterator advances: only the first element is still at cbegin(), so it
        // alone gets no comma.
        if (top.next != top.container->cbegin()) {
            out.push_back(',');
        }
        const auto item = top.next++;
        if (object) {
            valid = append_json_string(out, item.key()) && valid;
            out.push_back(':');
        }
        write(*item);  // may grow the stack: `top` is not used after this
    }
    return valid;
}

// separate() writes the comma owed to an earlier sibling; the flag is then cleared so that the
// first member has none before it.
JsonWriter& JsonWriter::begin_object() {
    separate();
    out_.push_back('{');
    need_comma_ = false;
    return *this;
}

// Skips separate(), so no comma lands before the brace. Setting the flag restores the state of the
// enclosing container, which now holds at least this object; that is why one flag is enough
// without a stack.
JsonWriter& JsonWriter::end_object() {
    out_.push_back('}');
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    separate();
    out_.push_back('[');
    need_comma_ = false;
    return *this;
}

JsonWriter& JsonWriter::end_array() {
    out_.push_back(']');
    need_comma_ = true;
    return *this;
}

// Clearing the flag after the colon keeps the value that follows from starting with a comma. That
// value's own separate() sets it again, so the next key gets one: {"a":1,"b":2}.
JsonWriter& JsonWriter::key(std::string_view name) {
    separate();
    ok_ = append_json_string(out_, name) && ok_;
    out_.push_back(':');
    need_comma_ = false;
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    out_.append("null");
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    separate();
    out_.append(flag ? "true" : "false");
    return *this;
}

// A non-finite number is written as null and leaves ok() unchanged.
JsonWriter& JsonWriter::value(double number) {
    separate();
    append_json_real(out_, number);
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    separate();
    // As in append_json_value, the append comes first so that the text is written even when ok_ is
    // already false.
    ok_ = append_json_string(out_, text) && ok_;
    return *this;
}

}  // namespace corvantis::support
