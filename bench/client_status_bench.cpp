// The League client status read as the polling task does it in champion select: a lockfile
// read, the game flow and the champion-select session over HTTPS on 127.0.0.1, both parsed
// straight into their records. It runs once a second, so its cost is the polling task's.
//
// BM_PollTaskCpuInChampSelect runs the real polling task for 60 s against a fake League
// client in a process of its own (bench/client_poll_cpu.sh starts it and passes its folder
// in CORVANTIS_FAKE_LEAGUE_FOLDER) and reports this process's CPU use beside an idle one's.
// Goal: below 0.2 % of one core.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "core/client_poll_task.hpp"
#include "league/client_status_read.hpp"
#include "support/fake_league_client.hpp"
#include "support/fake_shell.hpp"
#include "support/runtime.hpp"

namespace {

using namespace corvantis;

void BM_ReadClientStatusInChampSelect(benchmark::State& state) {
    testing::FakeLeagueClient fake;
    fake.in_champ_select(420, {testing::json_answer(testing::champ_select_session(
                                  7, {{"championId", 103}, {"assignedPosition", "bottom"}},
                                  {{{{"actorCellId", 3},
                                     {"type", "pick"},
                                     {"championId", 103},
                                     {"completed", true}}}}))});
    support::Runtime runtime(2);
    auto link = fake.link(runtime.blocking_pool());
    if (!testing::run_task(runtime, league::read_client_status(link)).selection) {
        state.SkipWithError("the fake is not in champion select");
        return;
    }
    for (auto _ : state) {
        auto status = testing::run_task(runtime, league::read_client_status(link));
        benchmark::DoNotOptimize(status);
    }
    runtime.stop();
}
BENCHMARK(BM_ReadClientStatusInChampSelect)->Unit(benchmark::kMillisecond);

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// With the argument 0 the same process sits idle for as long (runtime, shell and HTTP client
// made, no task): the floor the polling figure stands on.
void BM_PollTaskCpuInChampSelect(benchmark::State& state) {
    const char* folder = std::getenv("CORVANTIS_FAKE_LEAGUE_FOLDER");
    if (folder == nullptr) {
        state.SkipWithError("run through bench/client_poll_cpu.sh");
        return;
    }
    std::ifstream root_file(std::filesystem::path(folder) / "root.pem");
    const std::string root((std::istreambuf_iterator<char>(root_file)), {});
    auto http = league::build_client_http(root);
    if (!http) {
        state.SkipWithError("no HTTP client");
        return;
    }
    const char* seconds = std::getenv("CORVANTIS_BENCH_SECONDS");
    const auto duration = std::chrono::seconds(seconds != nullptr ? std::atoi(seconds) : 60);
    const bool polling = state.range(0) != 0;
    constexpr auto warm_up = std::chrono::seconds(5);
    for (auto _ : state) {
        support::Runtime runtime(2);
        testing::FakeShell shell;
        shell.use_runtime(runtime);
        shell.register_state(std::make_shared<core::Companion>());
        if (polling) {
            runtime.spawn(core::client_poll_task(
                shell, league::make_client_link(*http, runtime.blocking_pool(),
                                                league::system_process_list(),
                                                support::monotonic_now)));
        }
        // The first cycles pay once per process for the system's roots and the connection;
        // the figure is the steady polling that follows.
        std::this_thread::sleep_for(warm_up);
        const double cpu_before = cpu_seconds();
        std::this_thread::sleep_for(duration);
        const double cpu = cpu_seconds() - cpu_before;
        runtime.stop();
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / duration.count();
        state.counters["snapshots"] =
            static_cast<double>(shell.emissions_of("companion-state").size());
    }
}
BENCHMARK(BM_PollTaskCpuInChampSelect)
    ->ArgName("polling")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
