// Writing one full snapshot (live stats, a selection, three augment choices), as every
// emission and every get_state does. Goal: under 5 microseconds.

#include <benchmark/benchmark.h>

#include "core/snapshot.hpp"

namespace {

using namespace corvantis;

// Fills each part of the state the snapshot can carry, so the timing covers the long path and not
// one shortened by empty fields.
core::CompanionState full_state() {
    core::CompanionState state;
    state.revision = 4812;
    state.connection = "live";
    league::LiveStats live;
    live.riotId = "Summoner Name#EUW";
    live.championName = "Miss Fortune";
    live.championKey = "MissFortune";
    live.position = "BOTTOM";
    live.mapNumber = 12;
    live.level = 14;
    live.kills = 11;
    live.deaths = 4;
    live.assists = 17;
    live.cs = 143;
    // The exact double for the single-precision value nearest 1287.62, as gameTime is for
    // 1422.838. Such widened values print with many digits, which makes number formatting part of
    // the cost.
    live.gold = 1287.6199951171875;
    live.vision = 23.5;
    live.gameTime = 1422.8380126953125;
    live.gameMode = "KIWI";
    live.health = 1533.1;
    live.maxHealth = 2104.0;
    state.live = live;
    // The last number is 2^53 + 1, which a double cannot hold; it has to stay an integer to print
    // unchanged.
    state.client = {true, "InProgress",
                    2400, "KIWI",
                    12,   league::GameContext{21, "UNKNOWN", true, true, 9007199254740993u}};
    state.augmentChoices = {"mayhem-104", "mayhem-2201", "mayhem-77"};
    state.preview = true;
    state.visible = true;
    return state;
}

void BM_WriteFullSnapshot(benchmark::State& bench) {
    // Built once outside the loop, so only the writing is timed.
    const auto state = full_state();
    for (auto _ : bench) {
        auto text = core::state_snapshot_text(state);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_WriteFullSnapshot);

}  // namespace

BENCHMARK_MAIN();
