#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Keeps each benchmark's median CPU time so that ratios can be printed at the end. Benchmarks
// compared this way are repeated and their medians compared: on a shared machine single runs
// swing by several times.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
                !run.error_occurred) {
                times[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // "<measured> / <baseline>, median CPU time: R (goal: at most G)", when both ran.
    void print_ratio(const std::string& measured, const std::string& baseline, double goal) const {
        const auto m = times.find(measured);
        const auto b = times.find(baseline);
        if (m != times.end() && b != times.end() && b->second > 0) {
            std::printf("%s / %s, median CPU time: %.2f (goal: at most %.1f)\n", measured.c_str(),
                        baseline.c_str(), m->second / b->second, goal);
        }
    }

    std::map<std::string, double> times;
};
