#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Keeps each benchmark's median CPU and real time so that ratios can be printed at the end.
// Benchmarks compared this way are repeated and their medians compared: on a shared machine
// single runs swing by several times. Work done on other threads (a request) shows only in the
// real time.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
                !run.error_occurred) {
                times[run.run_name.function_name] = run.GetAdjustedCPUTime();
                real_times[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    enum class Clock { cpu, real };

    // "<measured> / <baseline>, median CPU time: R (goal: at most G)", when both ran.
    void print_ratio(const std::string& measured, const std::string& baseline, double goal,
                     Clock clock = Clock::cpu) const {
        const auto& of = clock == Clock::cpu ? times : real_times;
        const auto m = of.find(measured);
        const auto b = of.find(baseline);
        if (m != of.end() && b != of.end() && b->second > 0) {
            std::printf("%s / %s, median %s time: %.2f (goal: at most %.1f)\n", measured.c_str(),
                        baseline.c_str(), clock == Clock::cpu ? "CPU" : "real",
                        m->second / b->second, goal);
        }
    }

    std::map<std::string, double> times;
    std::map<std::string, double> real_times;
};
