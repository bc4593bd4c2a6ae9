// Strict record reading of a champion-select-sized document against plain nlohmann parsing, and
// snapshot-style writing.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "league/client_records.hpp"
#include "ratio_reporter.hpp"
#include "support/json_parse.hpp"
#include "support/json_writer.hpp"

namespace {

using corvantis::league::client_response_limit;

// Derives every varying member from the cell, so the document is the same on each run. Cell 7
// gives position 7 % 5 = 2, "middle", champion 77, skin 7000 and summoner 2938482. The number that
// ends the puuid starts at 100000000000, so it has twelve digits for every cell.
std::string team_member(int cell, int team) {
    const char* positions[] = {"top", "jungle", "middle", "bottom", "utility"};
    return R"({"assignedPosition":")" + std::string(positions[cell % 5]) + R"(","cellId":)" +
           std::to_string(cell) + R"(,"championId":)" + std::to_string(cell * 11 % 160) +
           R"(,"championPickIntent":0,)"
           R"("nameVisibilityType":"VISIBLE","obfuscatedPuuid":"","obfuscatedSummonerId":0,)"
           R"("puuid":"8d1c1f0e-5a8b-4b7e-9f55-)" +
           std::to_string(100000000000 + cell) + R"(","selectedSkinId":)" +
           std::to_string(cell * 1000) + R"(,"spell1Id":4,"spell2Id":14,"summonerId":)" +
           std::to_string(2938475 + cell) + R"(,"team":)" + std::to_string(team) +
           R"(,"wardSkinId":-1})";
}

// A session like the League client's, with the members it really sends, padded with bench
// champions and trade entries (members the record skips) up to the response limit.
std::string champion_select_session() {
    // The text is put together by hand in one pass, so each loop places its own commas: before
    // every element but the first.
    std::string text = R"({"actions":[)";
    // Thirty lists of ten make 300 actions with ids 0 to 299. List 2, k = 3 is id 23: actor 3,
    // champion 23, not completed, a pick. The last action of each list is the one in progress, and
    // as 9 % 3 is 0 it is also not completed.
    for (int list = 0; list < 30; ++list) {
        text += list == 0 ? "[" : ",[";
        for (int k = 0; k < 10; ++k) {
            const int id = list * 10 + k;
            text += (k == 0 ? "" : ",");
            text += R"({"actorCellId":)" + std::to_string(id % 10) + R"(,"championId":)" +
                    std::to_string(id % 170) + R"(,"completed":)" + (k % 3 ? "true" : "false") +
                    R"(,"id":)" + std::to_string(id) + R"(,"isAllyAction":true,"isInProgress":)" +
                    (k == 9 ? "true" : "false") + R"(,"pickTurn":)" + std::to_string(k) +
                    R"(,"type":")" + (list < 2 ? "ban" : "pick") + R"("})";
        }
        text += "]";
    }
    // The local player's cell, 2, is one of the cells 0 to 4 written into myTeam below.
    text += R"(],"allowBattleBoost":false,"allowDuplicatePicks":false,"allowLockedEvents":false,)"
            R"("allowRerolling":false,"allowSkinSelection":true,)"
            R"("bans":{"myTeamBans":[],"numBans":10,"theirTeamBans":[]},"benchEnabled":false,)"
            R"("boostableSkinCount":1,"chatDetails":{"mucJwtDto":{"channelClaim":"",)"
            R"("domain":"champ-select","jwt":"eyJhbGciOiJIUzI1NiJ9.e30.abc","targetRegion":"eu1"},)"
            R"("multiUserChatId":"c1~7d2f","multiUserChatPassword":"p"},"counter":42,)"
            R"("gameId":6543210987,"hasSimultaneousBans":true,"hasSimultaneousPicks":false,)"
            R"("isCustomGame":false,"isSpectating":false,"localPlayerCellId":2,)"
            R"("lockedEventIndex":-1,"myTeam":[)";
    for (int cell = 0; cell < 5; ++cell) {
        text += (cell == 0 ? "" : ",") + team_member(cell, 1);
    }
    text += R"(],"theirTeam":[)";
    for (int cell = 5; cell < 10; ++cell) {
        text += (cell == 5 ? "" : ",") + team_member(cell, 2);
    }
    // benchChampions is left open as the last array, so that the padding loop can go on adding to
    // it.
    text += R"(],"timer":{"adjustedTimeLeftInPhase":27000,"internalNowInEpochMs":1734307200000,)"
            R"("isInfinite":false,"phase":"BAN_PICK","totalTimeInPhase":30000},"benchChampions":[)";
    // Closes the bench array and the session. It is made before the loop because its length has to
    // be counted in the size check.
    const std::string tail =
        R"(],"recoveryCounter":0,"rerollsRemaining":0,"skipChampionSelect":false})";
    // The loop has no end condition of its own: the text grows with each entry until the next one
    // plus the tail would pass the limit. The finished document therefore falls short of the limit
    // by less than one entry. Entry 171 has champion 1 and cell 1.
    for (int k = 0;; ++k) {
        const std::string entry =
            std::string(k == 0 ? "" : ",") + R"({"championId":)" + std::to_string(k % 170) +
            R"(,"isPriority":false,"trade":{"cellId":)" + std::to_string(k % 10) +
            R"(,"state":"AVAILABLE","id":)" + std::to_string(k) + "}}";
        if (text.size() + entry.size() + tail.size() > client_response_limit) {
            break;
        }
        text += entry;
    }
    return text + tail;
}

// Built once, on the first call, and then shared by the three reading benchmarks, so all of them
// measure the same bytes.
const std::string& session_text() {
    static const std::string text = champion_select_session();
    return text;
}

// The baseline of the ratio: builds a value for every member, including those the record skips.
void nlohmann_parse(benchmark::State& state) {
    const std::string& text = session_text();
    for (auto _ : state) {
        auto value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    // Bytes handled over all iterations, from which the library works out the throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
// The repetitions make the library report a median, the only figure RatioReporter keeps. Without
// them, main's print_ratio would find no time for this name and print nothing.
BENCHMARK(nlohmann_parse)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// Reads the text straight into the session record. A failed read ends the run with its error, so a
// rejected document cannot pass for a fast one; RatioReporter leaves out runs with an error.
void strict_record_read(benchmark::State& state) {
    const std::string& text = session_text();
    for (auto _ : state) {
        auto session = corvantis::league::read_session(text);
        if (!session) {
            state.SkipWithError(session.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(session);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(strict_record_read)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// Strict parsing into a general value, to set beside the record reading. It is not repeated, so it
// yields no median and takes no part in the ratio.
void strict_parse_to_value(benchmark::State& state) {
    const std::string& text = session_text();
    for (auto _ : state) {
        auto value = corvantis::support::parse_json_strict(text, client_response_limit);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(strict_parse_to_value)->Unit(benchmark::kMicrosecond);

// About the size and mix of a state snapshot with live stats and a selection.
void write_snapshot_like(benchmark::State& state) {
    using corvantis::support::JsonWriter;
    // Every iteration writes the same values, so the size of the last output stands for all of
    // them when the throughput is worked out.
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A fresh string each time, with room for only 128 bytes: the output is longer, so the
        // cost of growing the string is part of the figure.
        std::string out;
        out.reserve(128);
        JsonWriter w(out);
        // The nesting is kept by hand: each begin_object or begin_array needs its end call in the
        // right place, and key must come directly before the value or container it names.
        w.begin_object().member("revision", std::uint64_t{1234});
        w.key("preferences").begin_object();
        w.member("opacity", 0.94).member("scale", 1.0);
        for (const char* flag : {"showStats", "showBuild", "showLogo", "autoShow", "autoRunes",
                                 "autoSpells", "followChampion"}) {
            w.member(flag, true);
        }
        w.key("hotkeys")
            .begin_object()
            .member("toggle", "Ctrl+Shift+O")
            .member("edit", "Ctrl+Shift+E")
            .member("augments", "Ctrl+Shift+A")
            .end_object();
        w.member("minimizeToTray", false)
            .member("closeBehavior", "ask")
            .member("championId", 222u)
            .member("queueId", 420u)
            .member("position", "BOTTOM")
            .end_object();
        // The preferences object was closed just above, so connection and live are members of the
        // outermost object.
        w.member("connection", "live").key("live").begin_object();
        w.member("riotId", "Player#EUW")
            .member("championName", "Jinx")
            .member("championKey", "Jinx");
        w.member("position", "BOTTOM").member("mapNumber", 11u).member("level", 13u);
        w.member("kills", 7u).member("deaths", 2u).member("assists", 9u).member("cs", 187u);
        w.member("gold", 2500.0).member("vision", 17.352941).member("gameTime", 1234.5678);
        w.member("gameMode", "CLASSIC").member("health", 1432.25).member("maxHealth", 1893.0);
        // This end closes live; client then opens beside it, not inside it.
        w.end_object().key("client").begin_object();
        w.member("connected", true).member("phase", "InProgress").member("queueId", 420u);
        w.member("gameMode", "CLASSIC").member("mapId", 11u).key("selection").begin_object();
        w.member("championId", 222u).member("position", "BOTTOM").member("locked", true);
        // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold, so it has to
        // be written as an integer to keep its last digit.
        w.member("selected", true).member("sessionId", std::uint64_t{9007199254740993});
        // Closes selection, then client, which brings the writer back to the outermost object.
        w.end_object().end_object();
        w.key("augmentChoices").begin_array().value("mayhem-12").value("mayhem-7").end_array();
        for (const char* flag : {"preview", "referencePinned", "visible", "editing",
                                 "shortcutError", "settingsError"}) {
            w.member(flag, false);
        }
        w.end_object();
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(write_snapshot_like);

}  // namespace

int main(int argc, char** argv) {
    // Takes the library's own flags out of argv; whatever is left over counts as unrecognized and
    // ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // This first call to session_text also builds the document, which keeps that work out of the
    // timed loops.
    std::printf("champion-select document: %zu bytes\n", session_text().size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Has to follow the run, which fills the reporter. Medians of 300 and 250 microseconds would
    // print 1.20 against the goal of 1.5. The goal is only printed: missing it does not change the
    // exit code. If a filter leaves out either benchmark, no line appears.
    reporter.print_ratio("strict_record_read", "nlohmann_parse", 1.5);
    benchmark::Shutdown();
    return 0;
}
