// The reference commands against their raw work: cached_reference of a 2 MiB record against
// reading the file's bytes, and refresh_reference answered by 304 from a local fake service
// against the same conditional request made with the bare HTTP client.
// On a loaded machine pass --benchmark_enable_random_interleaving=true, so the repetitions of
// the measured and the raw benchmark alternate and share the same load.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "core/reference_cache.hpp"
#include "core/reference_fetch.hpp"
#include "ratio_reporter.hpp"
#include "support/fake_maker_service.hpp"
#include "support/fake_shell.hpp"
#include "support/files.hpp"
#include "unit/support/await_in_test.hpp"

namespace {

using namespace corvantis;
using nlohmann::json;

constexpr std::uint32_t big_champion = 222;
constexpr std::uint32_t small_champion = 51;
const std::string tag = "\"v1-51\"";

// The sample pack with its builds repeated until the stored record is just under 2 MiB: the
// most repetitions whose record fits, found by doubling and then halving the step, so the pack
// is written a few dozen times rather than once per build added.
json two_mebibyte_pack() {
    const json sample = json::parse(testing::reference_fixture("222.json"));
    const json& builds = sample["builds"];
    auto with_builds = [&](std::size_t count) {
        json pack = sample;
        for (std::size_t k = builds.size(); k < count; ++k) {
            pack["builds"].push_back(builds[k % builds.size()]);
        }
        return pack;
    };
    auto fits = [&](std::size_t count) {
        std::string text;
        core::write_cached(core::Cached{with_builds(count), tag}, text);
        return text.size() <= core::reference_size_limit;
    };
    std::size_t fitting = builds.size();
    std::size_t step = 1;
    while (fits(fitting + step)) {
        fitting += step;
        step *= 2;
    }
    for (step /= 2; step > 0; step /= 2) {
        if (fits(fitting + step)) {
            fitting += step;
        }
    }
    return with_builds(fitting);
}

struct World {
    World() {
        shell.use_runtime(runtime);
        auto stored =
            core::cache_reference(shell, big_champion, core::Cached{two_mebibyte_pack(), tag});
        auto small = core::cache_reference(
            shell, small_champion,
            core::Cached{json::parse(testing::reference_fixture("51.json")), tag});
        if (!stored || !small) {
            throw std::runtime_error("could not fill the cache");
        }
        big_file = *core::reference_cache_path(shell, big_champion);
        // A cache file as a user has it, written long before: a file changed within the last
        // second is read again on every revalidation, which only the first second would see.
        std::filesystem::last_write_time(
            *core::reference_cache_path(shell, small_champion),
            std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        service.set_pack(small_champion, {testing::reference_fixture("51.json"), tag});
        auto made = core::make_reference_client(authority.root_pem());
        store = std::make_shared<core::ReferenceStore>(std::move(*made), service.host());
        raw_client = store->client;
    }

    testing::FakeShell shell;
    testing::TestAuthority authority{"Corvantis Bench Root"};
    testing::FakeMakerService service{authority};
    std::shared_ptr<core::ReferenceStore> store;
    std::optional<support::HttpClient> raw_client;
    std::filesystem::path big_file;
    support::MonotonicInstant start = support::monotonic_now();
    std::atomic<std::int64_t> offset = 0;  // seconds the bench clock is ahead of `start`
    support::Runtime runtime{2};
};

World& world() {
    static World instance;
    return instance;
}

void raw_file_read(benchmark::State& state) {
    for (auto _ : state) {
        auto bytes = support::read_file_limited(world().big_file, core::reference_size_limit);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(raw_file_read)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// The least any reader of the record does: the bytes, then one JSON value of them.
void raw_read_and_parse(benchmark::State& state) {
    for (auto _ : state) {
        auto bytes = support::read_file_limited(world().big_file, core::reference_size_limit);
        auto value = json::parse(*bytes);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(raw_read_and_parse)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void cached_reference(benchmark::State& state) {
    for (auto _ : state) {
        auto answer = core::cached_reference(world().shell, big_champion);
        if (!answer || answer->size() < 1000) {
            state.SkipWithError("no record");
            break;
        }
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(cached_reference)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// A request's work spreads over the runtime's workers and the fake's thread: real time per
// call, and the CPU time of the whole process beside it, which other programs' load sways far
// less. Many short repetitions, so that interleaved ones share the machine's moods.
void request_timing(benchmark::internal::Benchmark* bench) {
    bench->Unit(benchmark::kMicrosecond)
        ->Repetitions(15)
        ->MinTime(0.2)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
}

asio::awaitable<int> conditional_request(const support::HttpClient& client, std::string url) {
    auto request = client.new_request("GET", std::move(url));
    request.set_header("If-None-Match", tag);
    auto response = co_await client.dispatch_request(std::move(request));
    if (!response) {
        co_return 0;
    }
    auto body = co_await support::read_body(*response, core::reference_size_limit);
    co_return body ? response->status() : 0;
}

void raw_request_304(benchmark::State& state) {
    auto& w = world();
    const std::string url = "https://" + w.service.host() +
                            "/api/companion/reference?championId=" + std::to_string(small_champion);
    for (auto _ : state) {
        if (testing::await_in_test(w.runtime, conditional_request(*w.raw_client, url)) != 304) {
            state.SkipWithError("no 304");
            break;
        }
    }
}
BENCHMARK(raw_request_304)->Apply(request_timing);

void refresh_reference_304(benchmark::State& state) {
    auto& w = world();
    // Every call finds its entry 30 s old, so each one revalidates over the network. The clock
    // keeps running across repetitions: an entry stamped after the current reading is fresh.
    core::ReferenceClock clock = [&w] { return w.start + std::chrono::seconds(w.offset.load()); };
    for (auto _ : state) {
        w.offset.fetch_add(30);
        auto answer = testing::await_in_test(
            w.runtime, core::refresh_reference(w.shell, *w.store, small_champion, true, clock));
        if (!answer || !*answer) {
            state.SkipWithError("no record");
            break;
        }
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(refresh_reference_304)->Apply(request_timing);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    std::printf("stored record: %ju bytes; revalidated record: %ju bytes\n",
                static_cast<std::uintmax_t>(std::filesystem::file_size(world().big_file)),
                static_cast<std::uintmax_t>(std::filesystem::file_size(
                    *core::reference_cache_path(world().shell, small_champion))));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("cached_reference", "raw_file_read", 1.5);
    reporter.print_ratio("cached_reference", "raw_read_and_parse", 1.5);
    reporter.print_ratio("refresh_reference_304", "raw_request_304", 1.5,
                         RatioReporter::Clock::real);
    reporter.print_ratio("refresh_reference_304", "raw_request_304", 1.5);
    benchmark::Shutdown();
    return 0;
}
