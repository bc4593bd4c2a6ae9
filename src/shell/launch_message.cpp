/*
 * Turns a launch into one byte message and back. The encoder works out the whole size first, so an
 * oversized launch is cut down before anything is written. The decoder reads through a cursor that
 * checks the remaining length ahead of each read, and it passes the first failure up, so a caller
 * gets a complete launch or an error.
 */
#include "shell/launch_message.hpp"

namespace corvantis::shell {
namespace {

void put_count(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // Lowest byte first, whatever the machine's own order: 258 goes out as 2, 1, 0, 0.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_text(std::vector<std::uint8_t>& out, const std::string& text) {
    put_count(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // Takes four bytes off the front and moves the view past them; on failure the view stays where
    // it was.
    Result<std::uint32_t> count() {
        if (bytes_.size() < 4)
            return fail("The launch message is truncated");
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(bytes_[i]) << (8 * i);
        bytes_ = bytes_.subspan(4);
        return value;
    }

    Result<std::string> text() {
        auto length = count();
        if (!length)
            return fail(length.error());
        // Checked before the copy, since the length comes from the message and may claim more than
        // is there.
        if (bytes_.size() < *length)
            return fail("The launch message is truncated");
        std::string value(bytes_.begin(), bytes_.begin() + *length);
        bytes_ = bytes_.subspan(*length);
        return value;
    }

    bool done() const { return bytes_.empty(); }
    std::size_t left() const { return bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace

std::vector<std::uint8_t> encode_launch(const Launch& launch) {
    // The two fours are the argument count and the directory's length prefix.
    std::size_t size = 4 + 4 + launch.working_directory.size();
    for (const auto& argument : launch.arguments)
        size += 4 + argument.size();
    if (size > max_launch_message_bytes) {
        Launch bare;
        if (4 + 4 + launch.working_directory.size() <= max_launch_message_bytes)
            bare.working_directory = launch.working_directory;
        // Recurses once at most: the bare launch has no arguments and keeps its folder only if
        // that fits, so its size is within the limit.
        return encode_launch(bare);
    }
    std::vector<std::uint8_t> out;
    out.reserve(size);
    put_count(out, static_cast<std::uint32_t>(launch.arguments.size()));
    for (const auto& argument : launch.arguments)
        put_text(out, argument);
    put_text(out, launch.working_directory);
    return out;
}

Result<Launch> decode_launch(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > max_launch_message_bytes)
        return fail("The launch message is too large");
    Reader reader(bytes);
    auto count = reader.count();
    if (!count)
        return fail(count.error());
    // Every argument takes at least its 4-byte length, which bounds the count before reserving.
    if (*count > reader.left() / 4)
        return fail("The launch message is truncated");
    Launch launch;
    launch.arguments.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto argument = reader.text();
        if (!argument)
            return fail(argument.error());
        launch.arguments.push_back(std::move(*argument));
    }
    auto directory = reader.text();
    if (!directory)
        return fail(directory.error());
    launch.working_directory = std::move(*directory);
    // Bytes after the directory mean that the counts and the content disagree, so the whole
    // message is refused.
    if (!reader.done())
        return fail("The launch message has bytes left over");
    return launch;
}

}  // namespace corvantis::shell
