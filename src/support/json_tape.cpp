/*
 * Turns JSON text or an nlohmann value into a flat tape, and a stretch of tape back into an
 * nlohmann value. Text runs through nlohmann's event parser, whose callbacks append entries as
 * they arrive, so no DOM is built on that path. Both producers open a container before its
 * contents are known and close it afterwards, which patches in its count and end index. Those end
 * indexes let the reverse conversion tell where each container stops. Nesting is tracked in
 * explicit vectors rather than by recursion in this code.
 */
#include "support/json_tape.hpp"

#include <limits>
#include <string>
#include <utility>

namespace corvantis::support {

// Only a starting guess: a text of 800 bytes reserves 101 entries and 400 string bytes, and both
// stores still grow when a document needs more.
void JsonTape::reserve(std::size_t text_bytes) {
    // A dense document has about one entry per 8 bytes; strings take at most the text's size.
    entries_.reserve(text_bytes / 8 + 1);
    strings_.reserve(text_bytes / 2);
}

void JsonTape::add_scalar(JsonKind kind, std::uint64_t payload, bool boolean) {
    entries_.push_back({kind, boolean, 0, payload});
}

// The entry must be pushed before the text is appended, because its offset is the store's size at
// that moment. With 5 bytes stored, adding "abc" records offset 5 and size 3. Nothing separates
// the texts, so the size is the only mark of where one ends.
void JsonTape::add_string(JsonKind kind, std::string_view text) {
    entries_.push_back(
        {kind, false, static_cast<std::uint32_t>(text.size()), std::uint64_t{strings_.size()}});
    strings_.append(text);
}

// Returns the entry's index rather than a reference, since later entries may reallocate the
// vector. Until close() is given that index, the payload is 0 and after() gives a wrong answer for
// the container.
std::size_t JsonTape::open(JsonKind kind) {
    entries_.push_back({kind, false, 0, 0});
    return entries_.size() - 1;
}

// Must run once everything inside the container has been added, since the current end of the tape
// becomes the container's end. For [1,2] opened at index 0, the elements take 1 and 2, so size
// becomes 2 and payload 3. An empty container at index 0 gets payload 1.
void JsonTape::close(std::size_t opened, std::uint32_t count) {
    entries_[opened].size = count;
    entries_[opened].payload = entries_.size();
}

namespace {

using json = nlohmann::json;

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// No document the program reads comes near this; it keeps nlohmann's recursive copies,
// comparisons and dumps of a parsed value from running out of stack.
constexpr std::size_t max_depth = 128;

// Receives nlohmann's parse events and writes them onto a tape.
class TapeBuilder {
public:
    explicit TapeBuilder(JsonTape& tape) : tape_(tape) {}

    bool null() { return scalar(JsonKind::null, 0); }
    bool boolean(bool value) { return scalar(JsonKind::boolean, 0, value); }
    // The sign of the value decides the kind, not the callback used, so a zero or positive number
    // arriving here is still stored as unsigned_integer.
    bool number_integer(json::number_integer_t value) {
        return scalar(value < 0 ? JsonKind::integer : JsonKind::unsigned_integer,
                      static_cast<std::uint64_t>(value));
    }
    bool number_unsigned(json::number_unsigned_t value) {
        return scalar(JsonKind::unsigned_integer, value);
    }
    bool number_float(json::number_float_t value, const json::string_t&) {
        return scalar(JsonKind::real, std::bit_cast<std::uint64_t>(value));
    }
    // Counts before adding, as scalar() does; key() leaves the count alone, so a member counts
    // once, through its value.
    bool string(json::string_t& value) {
        count_value();
        tape_.add_string(JsonKind::string, value);
        return true;
    }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) { return start(JsonKind::object); }
    bool key(json::string_t& value) {
        tape_.add_string(JsonKind::key, value);
        return true;
    }
    bool end_object() { return end(); }
    bool start_array(std::size_t) { return start(JsonKind::array); }
    bool end_array() { return end(); }
    // The answer false makes sax_parse stop and return false, and parse_json_tape then picks the
    // message up from error().
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        std::string_view what = error.what();
        // Drop nlohmann's "[json.exception.parse_error.101] " tag.
        if (const auto tag_end = what.find("] "); tag_end != std::string_view::npos) {
            what.remove_prefix(tag_end + 2);
        }
        // The token quoted after "last read" may hold the very bytes that broke the parse,
        // invalid UTF-8 included; such a message could not travel inside a JSON reply.
        if (const auto quoted = what.find("; last read"); quoted != std::string_view::npos) {
            what = what.substr(0, quoted);
        }
        error_ = "invalid JSON: " + std::string(what);
        return false;
    }

    const std::string& error() const { return error_; }

private:
    // A container whose end event has not come yet: its tape index and the number of direct
    // children seen so far.
    struct Open {
        std::size_t index;
        std::uint32_t count;
    };

    // Adds one to the innermost open container; a value at the top level has no parent to count
    // it.
    void count_value() {
        if (!open_.empty()) {
            ++open_.back().count;
        }
    }
    bool scalar(JsonKind kind, std::uint64_t payload, bool value = false) {
        count_value();
        tape_.add_scalar(kind, payload, value);
        return true;
    }
    // The 128th nested container is accepted and the 129th refused. The new container is counted
    // before its own frame is pushed, so it adds to its parent's count and not to its own.
    bool start(JsonKind kind) {
        if (open_.size() == max_depth) {
            error_ = "invalid JSON: nested deeper than " + std::to_string(max_depth) + " levels";
            return false;
        }
        count_value();
        open_.push_back({tape_.open(kind), 0});
        return true;
    }
    // Relies on the parser pairing each end event with an earlier start; open_ is not checked for
    // being empty.
    bool end() {
        tape_.close(open_.back().index, open_.back().count);
        open_.pop_back();
        return true;
    }

    JsonTape& tape_;
    std::vector<Open> open_;
    std::string error_;
};

}  // namespace

// The size and byte-order-mark checks come first, so a refused text costs no parsing or
// reservation. A failed parse may leave half-built entries, with containers still open, but that
// tape is dropped and only the message is returned.
Result<JsonTape> parse_json_tape(std::string_view text, std::size_t byte_limit) {
    if (text.size() > byte_limit) {
        return fail("JSON text exceeds " + std::to_string(byte_limit) + " bytes");
    }
    // Offsets and counts on the tape are 32-bit.
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
        return fail("JSON text is too large");
    }
    // nlohmann skips a byte-order mark; JSON text must not begin with one.
    if (text.starts_with(byte_order_mark)) {
        return fail("invalid JSON: byte-order mark at the start");
    }
    JsonTape tape;
    tape.reserve(text.size());
    // The builder writes through a reference, so the tape is declared first and outlives it.
    TapeBuilder builder(tape);
    bool parsed = false;
    try {
        parsed = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json,
                                 /*strict=*/true, /*ignore_comments=*/false);
    } catch (const json::exception& error) {
        return fail(std::string("invalid JSON: ") + error.what());
    }
    if (!parsed) {
        // A refusal for depth reaches this point with its own message, because start() sets the
        // error without parse_error being called.
        return fail(builder.error().empty() ? "invalid JSON" : builder.error());
    }
    return tape;
}

// Produces the same layout as the parser, with members in the order the value iterates them.
// Unlike parsing, it sets no depth limit; the stack vector grows with the nesting instead.
JsonTape json_tape_of(const json& value) {
    JsonTape tape;
    struct Frame {
        const json* container;
        json::const_iterator next;
        std::size_t opened;
    };
    std::vector<Frame> stack;
    // Writes one value; a container is opened and its frame pushed, to be filled by the loop.
    auto add = [&](const json& item) {
        switch (item.type()) {
            case json::value_t::boolean:
                tape.add_scalar(JsonKind::boolean, 0, item.get<bool>());
                break;
            case json::value_t::number_integer: {
                // A value built in code may hold a non-negative number in the signed type; it is
                // stored as unsigned_integer, so the kind matches what parsing the same digits
                // gives.
                const auto number = item.get<std::int64_t>();
                tape.add_scalar(number < 0 ? JsonKind::integer : JsonKind::unsigned_integer,
                                static_cast<std::uint64_t>(number));
                break;
            }
            case json::value_t::number_unsigned:
                tape.add_scalar(JsonKind::unsigned_integer, item.get<std::uint64_t>());
                break;
            case json::value_t::number_float:
                tape.add_scalar(JsonKind::real, std::bit_cast<std::uint64_t>(item.get<double>()));
                break;
            case json::value_t::string:
                tape.add_string(JsonKind::string, item.get_ref<const std::string&>());
                break;
            case json::value_t::object:
                stack.push_back({&item, item.cbegin(), tape.open(JsonKind::object)});
                break;
            case json::value_t::array:
                stack.push_back({&item, item.cbegin(), tape.open(JsonKind::array)});
                break;
            default:  // null; binary and discarded values never come from JSON text
                tape.add_scalar(JsonKind::null, 0);
                break;
        }
    };
    add(value);
    while (!stack.empty()) {
        Frame& top = stack.back();
        // Also true at once for an empty container, which is closed with count 0 right after being
        // opened.
        if (top.next == top.container->cend()) {
            tape.close(top.opened, static_cast<std::uint32_t>(top.container->size()));
            stack.pop_back();
            continue;
        }
        // Advances before the child is added, so that once the child's frame is popped, this
        // container resumes at the following element.
        const auto item = top.next++;
        if (top.container->is_object()) {
            tape.add_string(JsonKind::key, item.key());
        }
        add(*item);  // may grow the stack: `top` is not used after this
    }
    return tape;
}

// The index must name a value on the tape; given a key entry, the result is null. Walks the
// entries from there up to after(index), leaving the rest of the tape unread, and fails only on a
// repeated key under refuse.
Result<json> json_value_of(const JsonTape& tape, std::size_t index, JsonRepeatedKeys repeated) {
    json root;
    struct Frame {
        json* container;
        std::size_t end;
    };
    std::vector<Frame> stack;
    std::size_t i = index;
    const std::size_t end = tape.after(index);
    while (i < end) {
        // A loop, because several containers can end at the same index. In [[[1]],2] both inner
        // arrays end at 4, and both must be popped before the 2 is appended to the outer one.
        while (!stack.empty() && i == stack.back().end) {
            stack.pop_back();
        }
        // Find where the value goes: the root, the end of an array, or a member of an object.
        json* slot = &root;
        if (!stack.empty()) {
            json& container = *stack.back().container;
            if (container.is_array()) {
                // The placeholder gives the value an address to be written to. That address stays
                // good while a nested container is filled, because this array does not grow again
                // until the nested frame has been popped.
                container.push_back(nullptr);
                slot = &container.back();
            } else {
                // Inside an object, each turn of the loop takes two entries: the key here, then
                // the value it names.
                const std::string name(tape.text(tape[i]));
                ++i;
                auto [place, inserted] = container.emplace(name, nullptr);
                if (!inserted) {
                    if (repeated == JsonRepeatedKeys::refuse) {
                        return fail("duplicate key `" + name + "` in a JSON object");
                    }
                    // emplace keeps the earlier value when the key exists, so it is cleared here.
                    // The null case below assigns nothing; without this, {"a":1,"a":null} would
                    // keep the 1.
                    place.value() = nullptr;
                }
                slot = &place.value();
            }
        }
        const JsonEntry& entry = tape[i];
        switch (entry.kind) {
            case JsonKind::null:
            case JsonKind::key:
                break;
            case JsonKind::boolean:
                *slot = entry.boolean;
                break;
            case JsonKind::integer:
                *slot = entry.integer();
                break;
            case JsonKind::unsigned_integer:
                *slot = entry.unsigned_integer();
                break;
            case JsonKind::real:
                *slot = entry.real();
                break;
            case JsonKind::string:
                *slot = std::string(tape.text(entry));
                break;
            case JsonKind::object:
                *slot = json::object();
                // after(i) is the index just past the contents, so an empty container's frame is
                // popped on the next turn, before anything is put in it.
                stack.push_back({slot, tape.after(i)});
                break;
            case JsonKind::array:
                *slot = json::array();
                stack.push_back({slot, tape.after(i)});
                break;
        }
        // Moves by one entry even for a container, so the next turn handles its first child rather
        // than skipping it.
        ++i;
    }
    return root;
}

}  // namespace corvantis::support
