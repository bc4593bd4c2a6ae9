// The game's live client data: up to three documents, the active player, the player list and
// the game stats, separated by NUL bytes (which no JSON text holds). Each is read strictly; when
// all three are accepted the local player's figures are derived, and what is derived must be
// usable: finite, not negative, texts within their limits, taken from the one matching player.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "league/live_records.hpp"
#include "league/live_stats.hpp"

namespace {

using namespace corvantis::league;

void check_stats(const live::Reading& reading, const LiveStats& stats) {
    for (double figure :
         {stats.gold, stats.vision, stats.gameTime, stats.health, stats.maxHealth}) {
        if (!std::isfinite(figure) || figure < 0) {
            std::abort();
        }
    }
    if (stats.riotId.empty() || stats.riotId.size() > 256 || stats.championName.size() > 128 ||
        stats.position.size() > 32 || stats.gameMode.size() > 64) {
        std::abort();
    }
    int carriers = 0;
    for (const auto& player : reading.players) {
        const bool by_riot_id = !reading.active.riotId.empty();
        if ((by_riot_id ? player.riotId : player.summonerName) == stats.riotId) {
            ++carriers;
            if (player.championName != stats.championName ||
                champion_key_of(player.rawChampionName) != stats.championKey ||
                player.scores.kills != stats.kills || player.scores.creepScore != stats.cs) {
                std::abort();
            }
        }
    }
    if (carriers != 1) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::string_view parts[3];
    for (auto& part : parts) {
        const auto end = rest.find('\0');
        part = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    auto active = live::read_active(parts[0]);
    auto players = live::read_players(parts[1]);
    auto game = live::read_game(parts[2]);
    if (!active || !players || !game) {
        return 0;
    }
    live::Reading reading{std::move(*active), std::move(*players), std::move(*game)};
    if (auto stats = derive_live_stats(reading)) {
        check_stats(reading, *stats);
    }
    return 0;
}
