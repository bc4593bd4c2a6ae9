/*
 * Decides the update questions from the values passed in, without locks, waits or shell calls.
 * run_check_update relies on the freshness, address and answer rules; the install path relies on
 * the refusal and the percentages. UpdateProgress alone keeps state between calls, so each
 * download needs its own object.
 */
#include "core/update_rules.hpp"

#include <array>
#include <limits>

#include "support/json_writer.hpp"
#include "support/url.hpp"

namespace corvantis::core {

namespace {

constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();

// Compares by subtraction because a + b could wrap before it was tested; kMax - a cannot.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > kMax - a ? kMax : a + b;
}

std::uint64_t saturating_times_100(std::uint64_t a) {
    return a > kMax / 100 ? kMax : a * 100;
}

bool is_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::string_view first_scalars(std::string_view utf8, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        // Counts the bytes that start a scalar and cuts where number count + 1 starts. For "aéb"
        // and a count of 2, the b at byte 3 ends it, leaving 3 bytes.
        if (!is_continuation(utf8[at]) && seen++ == count) {
            return utf8.substr(0, at);
        }
    }
    return utf8;
}

bool check_is_fresh(const LastUpdateCheck& check, support::MonotonicInstant now) {
    // The cast drops fractions: 29.9 seconds count as 29 and are fresh, 30.0 are not.
    return std::chrono::duration_cast<std::chrono::seconds>(now - check.checked_at) <
           update_check_reuse;
}

std::string check_answer(const LastUpdateCheck& check) {
    if (!check.update) {
        return "null";
    }
    std::string out;
    support::JsonWriter writer(out);
    writer.begin_object().member("version", check.update->version).key("notes");
    if (check.update->notes) {
        writer.value(first_scalars(*check.update->notes, update_notes_limit));
    } else {
        writer.null();
    }
    writer.end_object();
    return out;
}

bool is_https_download(std::string_view url) {
    auto scheme = support::url_scheme(url);
    return scheme && *scheme == "https";
}

std::optional<std::string_view> install_refusal(const CompanionState& state) {
    constexpr std::array<std::string_view, 4> in_game = {"ChampSelect", "InProgress", "GameStart",
                                                         "Reconnect"};
    if (state.connection == "live" ||
        std::ranges::find(in_game, state.client.phase) != in_game.end()) {
        return sentence_finish_game;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> UpdateProgress::on_chunk(std::size_t chunk,
                                                      std::optional<std::uint64_t> total) {
    // Added before the total is looked at, so chunks that came without a total still count later.
    downloaded_ = saturating_add(downloaded_, chunk);
    if (!total || *total == 0) {
        return std::nullopt;
    }
    const std::uint64_t percent =
        std::min<std::uint64_t>(saturating_times_100(downloaded_) / *total, 100);
    // Starting from 0, this keeps 0 percent unsent. A jump from 3 to 9 sends just 9, and a larger
    // total later cannot make the figure go back.
    if (percent <= last_sent_) {
        return std::nullopt;
    }
    last_sent_ = percent;
    return percent;
}

}  // namespace corvantis::core
